#pragma once
// The link-opener service: "plugin:opener|open_url" {url} opens an address
// with the system's default handler, within the scheme allow-list.

#include <functional>
#include <string_view>

#include "common/error.hpp"
#include "shell/call_router.hpp"

namespace kavrin::shell {

class OpenerService : public Service {
public:
    // `open_url` opens an address or fails with the text to show (the platform's).
    using OpenUrl = std::function<Status(std::string_view url)>;
    explicit OpenerService(OpenUrl open_url);
    bool handle(std::string_view operation, const json::Value& args, const Responder& responder) override;

private:
    OpenUrl open_url_;
};

}  // namespace kavrin::shell
