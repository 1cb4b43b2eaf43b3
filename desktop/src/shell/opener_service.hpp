#pragma once
// The link-opener service: "plugin:opener|open_url" {url} opens an address
// with the system's default handler, within the scheme allow-list.

#include <string>
#include <vector>

#include "shell/call_router.hpp"

namespace kavrin::shell {

class OpenerService : public Service {
public:
    explicit OpenerService(std::vector<std::string> opener);
    bool handle(std::string_view operation, const json::Value& args, const Responder& responder) override;

private:
    std::vector<std::string> opener_;
};

}  // namespace kavrin::shell
