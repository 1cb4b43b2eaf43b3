#include "stub_program.hpp"

#include <cstdlib>
#include <fstream>

#include "common/json_write.hpp"

namespace kavrin::test {
namespace {

// Two forms whose texts test the page: Turkish letters, and markup that must stay text.
constexpr std::string_view kForms =
    R"([{"id":"kavrin-40","name":"Kavrin 40 Soru","publisher":"Tellan","version":3,"profile":"Okul platformu",)"
    R"("profile_notes":[],"profiles":[],"fields":[],"printable":true},)"
    R"({"id":"deneme-ğüşıöç","name":"Deneme <b>Sınavı</b> — Şubat","publisher":"Yayınevi","version":12,)"
    R"("profile":"Genel","profile_notes":[],"profiles":[],"fields":[],"printable":false}])";

// Returns true for the five known commands and false for any other name, leaving such calls
// unanswered here.
bool handle(shell::Invocation invocation) {
    const std::string& command = invocation.command;
    if (command == "app_info") {
        // Lets the window test see that the page came up and called.
        std::ofstream(invocation.app->config().data_dir / "app_info-called") << "yes";
        std::string reply;
        {
            // The writer lives only inside this block, so everything it writes, including anything
            // written as it is destroyed, is in `reply` before `resolve`.
            json::ObjectWriter object(reply);
            json::write_string(object.key("version"), invocation.app->config().version);
            json::write_string(object.key("api"), "https://api.kavrin.invalid");
            // `kForms` is already JSON and is appended raw as the value, not encoded as a string.
            object.key("forms") += kForms;
        }
        invocation.responder.resolve(std::move(reply));
        return true;
    }
    if (command == "echo") {
        std::string args;
        json::write_value(args, invocation.args);
        invocation.responder.resolve(std::move(args));
        return true;
    }
    if (command == "emit") {
        const json::Value* event = invocation.args.find("event");
        const json::Value* payload = invocation.args.find("payload");
        // A missing payload is sent as the JSON literal null; a present one is re-serialised from
        // the parsed value.
        std::string payload_json = "null";
        if (payload != nullptr) {
            payload_json.clear();
            json::write_value(payload_json, *payload);
        }
        // Without an "event" member nothing is emitted, but the call still resolves to null.
        if (event != nullptr) invocation.app->emit(event->text, std::move(payload_json));
        invocation.responder.resolve("null");
        return true;
    }
    if (command == "restart") {
        invocation.app->restart();  // answers nothing: the process starts again
        return true;
    }
    if (command == "fail") {
        invocation.responder.reject("Bu komut her zaman başarısız olur.");
        return true;
    }
    return false;
}

Status setup(const std::shared_ptr<shell::AppHandle>& app) {
    // Any set value fails the setup, including an empty one, because only a null result from
    // `getenv` passes.
    if (const char* failure = std::getenv("KAVRIN_STUB_SETUP_FAILS")) return Error(failure);
    std::error_code ec;
    // The `error_code` overload turns a failure into an `Error` instead of an exception. A folder
    // that already exists is not an error.
    std::filesystem::create_directories(app->config().data_dir, ec);
    if (ec) return Error(ec.message());
    // Done after creation, so the allowed folder exists.
    app->allow_asset_folder(app->config().data_dir);
    return ok_status();
}

}  // namespace

StubProgram stub_program() { return StubProgram{handle, setup}; }

}  // namespace kavrin::test
