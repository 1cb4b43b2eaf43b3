/*
 * Builds what a session and the synchronisation get from the shared AppState: session_services
 * copies the state's shared members and wraps the background threads in callbacks, and
 * sync_services bundles sync, forms, account and background.
 */
#include "app/session_wiring.hpp"

#include "account/account_session.hpp"
#include "app/commands_sessions.hpp"

namespace kavrin::app {

sessions::SessionServices session_services(const std::shared_ptr<shell::AppHandle>& app, const AppStateHandle& state) {
    sessions::SessionServices services;
    services.events = session_events(app);
    services.store = state->jobs;
    services.forms = state->forms;
    // Shares the state's ownership, so that the flag lives as long as the session needs it.
    services.scanning = std::shared_ptr<std::atomic<bool>>(state, &state->scanning);
    services.cancel = state->cancel;
    services.run_in_background = [background = state->background](std::function<void()> body) {
        return background->launch(std::move(body));
    };
    services.closing = [background = state->background] { return background->closing(); };
    // Capturing both handles keeps the app and the state alive for as long as the callback is
    // held.
    services.after_session = [app, state] {
        if (state->account) account::emit_account_status(*app, state->account->status());
        sync::spawn_sync(app, sync_services(state));
    };
    return services;
}

sync::SyncServices sync_services(const AppStateHandle& state) {
    // A null state yields empty services rather than a dereference.
    if (!state) return {};
    return {state->sync, state->forms, state->account, state->background};
}

}  // namespace kavrin::app
