#pragma once
// Dialogs shown by the page itself, for a page in a browser, where no native
// dialog can reach the program. A dialog call becomes the event
// "dialog-request" {request, dialog} to every page; the first page that
// answers with "plugin:dialog|answer" {request, result} resolves the call, and
// "dialog-closed" {request} tells the other pages to close theirs. For file
// and folder choice the page browses folders with "plugin:dialog|list".

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "shell/dialogs.hpp"
#include "shell/folder_listing.hpp"

namespace kavrin::shell {

// The answer to "list": {"path", "parent" (null at the root), "entries": [{"name", "dir"}]}.
void write_folder_listing(std::string& out, const FolderListing& listing);

class PageDialogs : public DialogProvider {
public:
    using Emit = std::function<void(std::string_view event, std::string payload_json)>;
    // `home` is where folder listings start when the page names no folder.
    PageDialogs(Emit emit, std::string home);

    void open(const OpenRequest& request, Responder responder) override;
    void save(const SaveRequest& request, Responder responder) override;
    void message(const MessageRequest& request, Responder responder) override;
    bool other(std::string_view operation, const json::Value& args, const Responder& responder) override;

private:
    void ask(std::string dialog_json, Responder responder);
    void answer(const json::Value& args, const Responder& responder);

    Emit emit_;
    std::string home_;
    std::mutex lock_;
    std::uint64_t next_request_ = 1;
    std::map<std::uint64_t, Responder> pending_;
};

}  // namespace kavrin::shell
