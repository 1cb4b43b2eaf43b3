// Commands of the vendor services: account, synchronisation, form requests,
// connection diagnosis and updates.

#include "account/account_session.hpp"
#include "app/command_handlers.hpp"
#include "app/one_page_scan.hpp"
#include "app/session_wiring.hpp"
#include "common/json_write.hpp"
#include "common/utf8.hpp"
#include "net/connection_report.hpp"
#include "requests/form_requests.hpp"
#include "update/program_updater.hpp"

namespace kavrin::app {

namespace {

// Sign-in and sign-out tell every page the new status before they answer.
void answer_account_change(Call& call, const Result<account::AccountStatus>& status) {
    // A failed sign-in or sign-out is answered with its error, and no status event is sent.
    if (!status) return call.answer(status.error());
    account::emit_account_status(*call.app(), *status);
    call.answer(status->to_json());
}

// Either the report or the error's message becomes one JSON string. A failed diagnosis is
// therefore answered as a success that carries the failure's text.
void answer_report(Call& call, Result<std::string> report) {
    std::string reply;
    json::write_string(reply, report ? *report : report.error().message());
    call.answer(reply);
}

}  // namespace

// Reads the account status on the calling thread and answers with its JSON.
void account_status(Call& call) { call.answer(call.state()->account->status().to_json()); }

void login(Call& call) {
    ArgReader args(call.command(), call.args());
    // Only the email is trimmed of Unicode white space. The password is passed on exactly as sent.
    std::string email(trim_unicode_white_space(args.text("email")));
    std::string password = args.text("password");
    if (!args) return call.answer(args.error());
    // The session handle is copied before `call` is moved, so the blocking work holds its own
    // reference.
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

// Starts the sync and answers null at once. The sync's outcome is not part of this answer.
void sync_now(Call& call) {
    sync::spawn_sync(call.app(), sync_services(call.state()));
    call.answer(std::string("null"));
}

void connection_test(Call& call) {
    // The report is the answer even when the diagnosis itself failed: then it
    // is the failure's text.
    std::move(call).blocking<std::string>(
        [] { return Result<std::string>(net::connection_report(net::vendor_config())); }, answer_report);
}

// --- Form requests -------------------------------------------------------

namespace {

// The text passed in is already JSON, so it is answered as it is.
void answer_json_text(Call& call, Result<std::string> reply) { call.answer(reply); }

// A stored path is answered as a JSON string, e.g. a path a/b.png gives "a/b.png".
void answer_path(Call& call, Result<std::filesystem::path> path) {
    if (!path) return call.answer(path.error());
    std::string reply;
    json::write_string(reply, path->string());
    call.answer(reply);
}

}  // namespace

void my_form_requests(Call& call) {
    account::AccountSessionHandle session = call.state()->account;
    std::move(call).blocking<std::string>([session = std::move(session)] { return requests::my_form_requests(*session); },
                                          answer_json_text);
}

// The meta is read by its record reader, and the image path is checked for reading, before one
// `!args` check.
void send_form_request(Call& call) {
    ArgReader args(call.command(), call.args());
    requests::FormRequestMeta meta = args.record<requests::FormRequestMeta>("meta", requests::read_form_request_meta);
    std::string image = args.path("image", PathUse::Read);
    if (!args) return call.answer(args.error());
    account::AccountSessionHandle session = call.state()->account;
    std::filesystem::path data_dir = call.state()->data_dir;
    std::move(call).blocking<std::string>(
        [session = std::move(session), data_dir = std::move(data_dir), meta = std::move(meta), image = std::move(image)] {
            return requests::send_form_request(*session, data_dir, meta, image);
        },
        answer_json_text);
}

// The file is imported into the data directory, and the reply is the stored copy's path.
void import_request_image(Call& call) {
    ArgReader args(call.command(), call.args());
    std::string path = args.path("path", PathUse::Read);
    if (!args) return call.answer(args.error());
    std::filesystem::path data_dir = call.state()->data_dir;
    std::move(call).blocking<std::filesystem::path>(
        [data_dir = std::move(data_dir), path = std::move(path)] { return requests::import_request_image(data_dir, path); },
        answer_path);
}

void scan_request_image(Call& call) {
    ArgReader args(call.command(), call.args());
    scanner::ScannerInfo scanner = args.scanner("scanner");
    if (!args) return call.answer(args.error());
    scan_one_page(std::move(call), std::move(scanner), [](Call& scanned, Result<std::vector<std::uint8_t>> page) {
        if (!page) return answer_scan_failure(scanned, page.error());
        // A view over the scanned bytes, with no copy. It is valid only while `page` lives, which
        // covers this call.
        const std::string_view bytes(reinterpret_cast<const char*>(page->data()), page->size());
        answer_path(scanned, requests::store_scanned_request_image(scanned.state()->data_dir, bytes));
    });
}

// --- End of form requests ------------------------------------------------

// ---- Updates ---------------------------------------------------------------

void check_update(Call& call) {
    // The state handle is also captured by the answering function, which stores what the check
    // found.
    AppStateHandle state = call.state();
    std::string version = call.app()->config().version;
    std::move(call).blocking<std::optional<update::PendingUpdate>>(
        [data_dir = state->data_dir, version] {
            // Updater settings come from the data directory and the running version. Their failure
            // ends the check with that same error.
            Result<update::UpdaterSettings> settings = update::program_updater_settings(data_dir, version);
            if (!settings) return Result<std::optional<update::PendingUpdate>>(std::move(settings).error());
            return update::check_for_update(*settings);
        },
        [state](Call& checked, Result<std::optional<update::PendingUpdate>> found) {
            // A failed check leaves an earlier pending update in place.
            if (!found) return checked.answer(found.error());
            // The reply is written before `found` is moved into the store, because the move would
            // leave nothing to read.
            const std::string reply = *found ? update::update_info_json((*found)->release) : "null";
            // A successful check that finds no update stores an empty value, clearing any earlier
            // pending update.
            state->pending_update.store(std::move(found).value());
            checked.answer(reply);
        });
}

void install_update(Call& call) {
    AppStateHandle state = call.state();
    // take_for_install decides from the pending update and the scanning state. A refusal is
    // answered directly, with no download.
    Result<update::PendingUpdate> taken = update::take_for_install(state->pending_update, state->scanning);
    if (!taken) return call.answer(taken.error());
    std::string version = call.app()->config().version;
    std::move(call).blocking<std::filesystem::path>(
        [data_dir = state->data_dir, version, update = std::move(taken).value()] {
            Result<update::UpdaterSettings> settings = update::program_updater_settings(data_dir, version);
            if (!settings) return Result<std::filesystem::path>(std::move(settings).error());
            return update::download_and_start(update, *settings);
        },
        [](Call& installing, Result<std::filesystem::path> started) {
            // A failed install fails the call with a fixed prefix before the error's message.
            if (!started) return installing.fail("Güncelleme kurulamadı: " + started.error().message());
            // The installer has started and will start the program again when
            // it is done: this program ends at once, without answering.
            update::end_program_for_installer();
        });
}

}  // namespace kavrin::app
