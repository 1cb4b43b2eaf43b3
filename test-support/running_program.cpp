/*
 * Starts the program headless with its data folder and an isolated environment, optionally behind
 * a wrapper command. Its first stdout line is read as JSON giving the address and key, and the
 * page socket is opened with them. Calls go out as JSON messages with rising ids. Replies and
 * events share the socket, so each wait keeps whatever else arrives: replies in replies_ by id,
 * events in `events`. Helpers also look into /proc at the child's files, libraries and helper
 * process.
 */
#include "running_program.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "common/json_write.hpp"
#include "shell/asset_access.hpp"
#include "shell/request_rules.hpp"

namespace kavrin::test {

namespace fs = std::filesystem;

namespace {

// The program under test, built with the tests.
const std::string kProgram = KAVRIN_PROGRAM;

// A missing member, or one that is not a string, gives an empty string.
std::string text_member(const json::Value& object, std::string_view name) {
    const json::Value* value = object.find(name);
    return value != nullptr && value->kind == json::Kind::String ? value->text : std::string();
}

std::string compact(const json::Value& value) {
    std::string out;
    json::write_value(out, value);
    return out;
}

}  // namespace

const std::string& program_file() { return kProgram; }

// The wrapper's words come before the program's. Each early return leaves port_ and page_ unset;
// the rest of the class dereferences page_ and child_ without checking.
RunningProgram::RunningProgram(const fs::path& home, const fs::path& data, const std::vector<std::string>& wrapper) {
    fs::create_directories(home);
    std::vector<std::string> command = wrapper;
    for (const std::string& word : {kProgram, std::string("--headless"), std::string("--data-dir"), data.string()})
        command.push_back(word);
    child_ = std::make_unique<ChildProcess>(command, isolated_environment(home));
    if (!child_->started()) return;
    const std::optional<std::string> line = child_->read_line();
    if (!line) return;
    Result<json::Value> launch = json::parse(*line);
    if (!launch) return;
    const std::string address = text_member(*launch, "address");
    const std::string key = text_member(*launch, "key");
    // "http://127.0.0.1:PORT/"
    const std::size_t colon = address.rfind(':');
    if (colon == std::string::npos) return;
    // stoi stops at the first non-digit, so "4312/" after the last colon gives port 4312.
    port_ = static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1)));
    key_ = key;
    page_ = PageClient::connect(port_, key);
}

// The asset URL carries a capability computed from the launch key and the same path that is
// percent-encoded into it.
HttpReply RunningProgram::image(const std::string& path) const {
    return http_request(port_, "GET",
                        "/asset/" + shell::percent_encode(path) + "?" + std::string(shell::kAssetCapabilityName) + "=" +
                            shell::asset_capability(key_, path));
}

// A missing payload is kept as the text null; any other payload is re-written in compact form.
void RunningProgram::keep_event(const std::string& message) {
    Result<json::Value> parsed = json::parse(message);
    if (!parsed) throw std::runtime_error("not JSON from the page socket: " + message);
    const json::Value* payload = parsed->find("payload");
    events.emplace_back(text_member(*parsed, "event"), payload != nullptr ? compact(*payload) : "null");
}

// Ids rise by one per message. A test can send several calls and collect their replies later with
// reply_to.
int RunningProgram::send(const std::string& command, const std::string& args_json) {
    const int id = next_id_++;
    page_->send(R"({"id":)" + std::to_string(id) + R"(,"cmd":")" + command + R"(","args":)" + args_json + "}");
    return id;
}

CallReply RunningProgram::call(const std::string& command, const std::string& args_json) {
    return wait_reply(send(command, args_json));
}

CallReply RunningProgram::reply_to(int sent) { return wait_reply(sent); }

// False only for text that is not JSON. JSON without a numeric id is dropped. A reply carrying
// "ok" is stored as success with that value compacted; otherwise it is stored as failure with the
// "err" text.
bool RunningProgram::keep_reply(const std::string& message) {
    Result<json::Value> parsed = json::parse(message);
    if (!parsed) return false;
    const json::Value* replied = parsed->find("id");
    if (replied == nullptr || replied->kind != json::Kind::Number) return true;
    CallReply& reply = replies_[std::stoi(replied->text)];
    if (const json::Value* ok = parsed->find("ok")) reply = {true, compact(*ok)};
    else reply = {false, text_member(*parsed, "err")};
    return true;
}

// Replies to other ids that arrive meanwhile stay in replies_ for their own wait, and events go to
// `events`. An empty message ends the wait with "(no reply)".
CallReply RunningProgram::wait_reply(int id) {
    for (;;) {
        if (const auto kept = replies_.find(id); kept != replies_.end()) {
            CallReply reply = std::move(kept->second);
            replies_.erase(kept);
            return reply;
        }
        const std::string message = page_->receive();
        if (message.empty()) return {false, "(no reply)"};
        if (message.starts_with("{\"event\"")) keep_event(message);
        else if (!keep_reply(message)) return {false, "(bad reply) " + message};
    }
}

// looked_at_ marks how far `events` has been searched, so each event can satisfy at most one wait.
// Replies read here are stored for a later wait_reply.
std::optional<std::string> RunningProgram::wait_event(const std::string& name) {
    // An event may have come in while a call waited for its reply.
    for (; looked_at_ < events.size(); ++looked_at_)
        if (events[looked_at_].first == name) return events[looked_at_++].second;
    for (;;) {
        const std::string message = page_->receive();
        if (message.empty()) return std::nullopt;
        if (!message.starts_with("{\"event\"")) {
            (void)keep_reply(message);
            continue;
        }
        keep_event(message);
        looked_at_ = events.size();
        if (events.back().first == name) return events.back().second;
    }
}

void RunningProgram::kill(int signal_number) { child_->signal(signal_number); }

// The path as the child sees it, through its root: /tmp/x for pid 1234 becomes
// /proc/1234/root/tmp/x.
fs::path RunningProgram::seen(const fs::path& path) const {
    return fs::path("/proc") / std::to_string(child_->pid()) / "root" / path.relative_path();
}

pid_t RunningProgram::pid() const { return child_->pid(); }

// A name counts when it is a substring of any line of the maps file. Each name is listed once, in
// order of first match.
std::vector<std::string> mapped_libraries_named(pid_t pid, const std::vector<std::string>& names) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);)
        for (const std::string& name : names)
            if (line.find(name) != std::string::npos && std::find(found.begin(), found.end(), name) == found.end())
                found.push_back(name);
    return found;
}

// Reads pid, command name, state and parent pid from each /proc entry's stat. It looks for
// kavrin-helper whose parent is `program`, rescanning every 20 ms until `within` has passed.
bool helper_appears(pid_t program, std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string pid, name, state, parent;
            if ((stat >> pid >> name >> state >> parent) && name == "(kavrin-helper)" &&
                parent == std::to_string(program))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace kavrin::test
