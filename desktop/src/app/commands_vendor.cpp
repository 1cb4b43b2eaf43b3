// Commands of the vendor services: account, synchronisation, form requests,
// connection diagnosis and updates.

#include "account/account_session.hpp"
#include "app/command_handlers.hpp"
#include "common/json_write.hpp"
#include "jobs/text.hpp"
#include "net/connection_report.hpp"
#include "sync/background_sync.hpp"

namespace kavrin::app {

namespace {

// Sign-in and sign-out tell every page the new status before they answer.
void answer_account_change(Call& call, const Result<account::AccountStatus>& status) {
    if (!status) return call.answer(status.error());
    account::emit_account_status(*call.app(), *status);
    call.answer(status->to_json());
}

void answer_report(Call& call, Result<std::string> report) {
    std::string reply;
    json::write_string(reply, report ? *report : report.error().message());
    call.answer(reply);
}

}  // namespace

void account_status(Call& call) { call.answer(call.state()->account->status().to_json()); }

void login(Call& call) {
    ArgReader args(call.command(), call.args());
    std::string email = jobs::trim_white_space(args.text("email"));
    std::string password = args.text("password");
    if (!args) return call.answer(args.error());
    account::AccountSessionHandle session = call.state()->account;
    std::move(call).blocking<account::AccountStatus>(
        [session = std::move(session), email = std::move(email), password = std::move(password)] {
            return session->login(email, password);
        },
        answer_account_change);
}

void logout(Call& call) {
    account::AccountSessionHandle session = call.state()->account;
    std::move(call).blocking<account::AccountStatus>([session = std::move(session)] { return session->logout(); },
                                                     answer_account_change);
}

void sync_now(Call& call) {
    sync::spawn_sync(call.app(), call.state());
    call.answer(std::string("null"));
}

void connection_test(Call& call) {
    // The report is the answer even when the diagnosis itself failed: then it
    // is the failure's text.
    std::move(call).blocking<std::string>(
        [] { return Result<std::string>(net::connection_report(net::vendor_config())); }, answer_report);
}

void my_form_requests(Call& call) { answer_unavailable(call); }

void send_form_request(Call& call) {
    ArgReader args(call.command(), call.args());
    args.record_shape("meta", "FormRequestMeta");
    args.text("image");
    answer_unavailable(call, args);
}

void import_request_image(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("path");
    answer_unavailable(call, args);
}

void scan_request_image(Call& call) {
    ArgReader args(call.command(), call.args());
    args.scanner("scanner");
    answer_unavailable(call, args);
}

void check_update(Call& call) { answer_unavailable(call); }

void install_update(Call& call) { answer_unavailable(call); }

}  // namespace kavrin::app
