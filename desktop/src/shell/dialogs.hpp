#pragma once
// The dialog service of the page: choose files or a folder, choose where to
// save, and show a message with its buttons. The page calls
// "plugin:dialog|open", "|save" and "|message"; who shows the dialog depends
// on the front end (GTK in the window, the page itself in a browser, a
// script in tests), so each front end brings its own provider.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "shell/call_router.hpp"

namespace kavrin::shell {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot, "*" for any
};

struct OpenRequest {
    std::string title;
    bool multiple = false;
    bool directory = false;
    std::vector<FileFilter> filters;
    std::optional<std::string> default_path;
};

struct SaveRequest {
    std::string title;
    std::optional<std::string> default_path;  // a file name or a whole path
    std::vector<FileFilter> filters;
};

enum class MessageKind { info, warning, error };

struct MessageRequest {
    std::string message;
    std::string title;
    MessageKind kind = MessageKind::info;
    // One or two labels; the first is the affirmative one.
    std::vector<std::string> buttons;
    // The affirmative answer destroys something (a delete): its button looks
    // so, and the other one is the default that Enter chooses.
    bool destructive = false;
};

Result<OpenRequest> read_open_request(const json::Value& args);
Result<SaveRequest> read_save_request(const json::Value& args);
Result<MessageRequest> read_message_request(const json::Value& args);

std::string to_json(const OpenRequest& request);
std::string to_json(const SaveRequest& request);
std::string to_json(const MessageRequest& request);

// The reply of an open dialog: null, one path, or (when several were allowed) a list.
std::string paths_reply(const std::vector<std::string>& paths, bool multiple);

class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    // Each answers through `responder`, now or later, from any thread.
    virtual void open(const OpenRequest& request, Responder responder) = 0;
    virtual void save(const SaveRequest& request, Responder responder) = 0;
    virtual void message(const MessageRequest& request, Responder responder) = 0;
    // Operations only this provider has; false when it has none of that name.
    virtual bool other(std::string_view operation, const json::Value& args, const Responder& responder);
};

// Forwards to the provider that the front end chooses once it knows where
// dialogs can be shown; until then dialogs fail.
class DialogSlot : public DialogProvider {
public:
    void set(std::shared_ptr<DialogProvider> provider);
    void open(const OpenRequest& request, Responder responder) override;
    void save(const SaveRequest& request, Responder responder) override;
    void message(const MessageRequest& request, Responder responder) override;
    bool other(std::string_view operation, const json::Value& args, const Responder& responder) override;

private:
    std::shared_ptr<DialogProvider> current() const;
    mutable std::mutex lock_;
    std::shared_ptr<DialogProvider> provider_;
};

class DialogService : public Service {
public:
    explicit DialogService(std::shared_ptr<DialogProvider> provider) : provider_(std::move(provider)) {}
    bool handle(std::string_view operation, const json::Value& args, const Responder& responder) override;

private:
    std::shared_ptr<DialogProvider> provider_;
};

}  // namespace kavrin::shell
