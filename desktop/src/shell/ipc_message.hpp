#pragma once
// The messages of the page's socket. A call is {"id", "cmd", "args"}; its
// reply is {"id", "ok"} or {"id", "err"}; an event is {"event", "payload"}.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"

namespace kavrin::shell {

struct IncomingCall {
    std::string id;       // the call's id as JSON text, echoed in the reply
    std::string command;  // the command's name, unchanged
    json::Value args;     // an empty object when the call sent none
};

// A message that is not a call with a usable id gives no id: it cannot be answered.
struct CallParse {
    std::optional<std::string> id;
    Result<IncomingCall> call = Error("");
};
CallParse parse_call(std::string_view message);

// A call larger than the bound is not parsed: its id is taken from the
// head of the message when it comes first, as the page writes it
// ({"id":12,…} or {"id":"a",…}), so that the refusal reaches the caller.
std::optional<std::string> leading_call_id(std::string_view head);
// The refusal of a call of `bytes` bytes over the bound of `limit`.
std::string call_too_large_text(std::size_t bytes, std::size_t limit);

std::string reply_ok(std::string_view id, std::string_view value_json);
// reply_ok with the value in ASCII alone (json::ascii_only), made in one
// piece of memory: a job's page list is copied once on its way out.
std::string reply_ok_in_ascii(std::string_view id, std::string_view value_json);
std::string reply_err(std::string_view id, std::string_view message);
std::string event_message(std::string_view event, std::string_view payload_json);

// Event names the page can listen to: letters, digits and "-/:_".
bool event_name_valid(std::string_view event);

// The arguments of a call sent as a POST body: empty means none.
Result<json::Value> parse_post_args(std::string_view body);

}  // namespace kavrin::shell
