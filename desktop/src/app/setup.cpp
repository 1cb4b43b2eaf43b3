#include "app/setup.hpp"

#include <system_error>

#include "common/atomic_file.hpp"
#include "common/files.hpp"
#include "forms/signed_package.hpp"
#include "jobs/interrupted_changes.hpp"
#include "recovery/recover_orphan_scans.hpp"
#include "scanner_settings/settings_store.hpp"
#include "sessions/page_reading.hpp"
#include "sync/form_sync.hpp"

namespace kavrin::app {

namespace {

// The shell could not tell where the user's application data lives.
constexpr std::string_view kNoDataFolder = "uygulama veri klasörü belirlenemedi";

// How deep below the data folder the program writes files atomically: the
// jobs root, a job folder, and one folder more for the tools' own files.
constexpr int kDataFolderDepth = 3;

}  // namespace

Status create_data_folder(const std::filesystem::path& data_dir) {
    if (data_dir.empty()) return Error(kNoDataFolder);
    if (const int code = create_private_folders(data_dir)) return Error(system_error_text(code));
    // A folder left by an earlier version, or made by hand, is closed too:
    // everything below it is then out of other users' reach.
    std::error_code error;
    std::filesystem::permissions(data_dir, std::filesystem::perms::owner_all, error);
    if (error) return Error(error.message());
    return ok_status();
}

Result<std::vector<omr::FormPackage>> parse_builtin_packages(const std::vector<std::string_view>& texts) {
    std::vector<omr::FormPackage> packages;
    packages.reserve(texts.size());
    for (std::string_view text : texts) {
        auto package = omr::FormPackage::from_json(text);
        if (!package) return Error(package.error().message());
        packages.push_back(std::move(package).value());
    }
    return packages;
}

Status setup(const std::shared_ptr<shell::AppHandle>& app, StateSlot& slot,
             const std::vector<std::string_view>& builtin_texts, const StartSync& start_sync) {
    const std::filesystem::path data_dir = app->config().data_dir;
    if (auto created = create_data_folder(data_dir); !created) return created;
    app->allow_asset_folder(data_dir);
    // The data folder is locked to this process: what a write of an earlier
    // run left half done can go before anything reads the folder.
    (void)remove_interrupted_writes(data_dir, kDataFolderDepth);
    auto state = std::make_shared<AppState>();

    // Never fails: without usable secrets the session starts as a guest.
    auto account = account::AccountSession::open(data_dir);

    auto builtin = parse_builtin_packages(builtin_texts);
    if (!builtin) return builtin.error();
    auto forms = std::make_shared<forms::FormRegistry>(data_dir / kFormsFolder, std::move(builtin).value());
    forms::load_stored_packages(*forms);

    auto jobs = std::make_shared<jobs::JobStore>(data_dir / kJobsFolder);
    // Deletes a crash interrupted are finished, and folders an interrupted
    // session left empty go, before the recovery looks for pages to take in.
    (void)jobs::finish_interrupted_changes(*jobs);
    // Found before any command is served, so that the pages of a session
    // started meanwhile are never taken for pages left without a record.
    recovery::RecoveryWork work = recovery::find_recovery_work(*jobs);
    // Without a recovery thread start-up goes on; the pages stay recoverable next time.
    (void)recovery::start_recovery_thread(jobs, forms, sessions::read_stored_page, std::move(work), *state->background);
    auto settings = scanner_settings::load_settings(data_dir);

    state->data_dir = data_dir;
    state->forms = std::move(forms);
    state->jobs = std::move(jobs);
    state->account = std::move(account);
    state->read_stored_page = sessions::read_stored_page;
    state->settings = std::move(settings);
    state->sync = std::make_shared<sync::BackgroundSync>(
        [](forms::FormRegistry& registry) { return sync::sync_forms(registry); });
    slot.manage(state);

    // Last, so that its first worker, which starts at once, finds the state registered.
    start_sync(app, std::move(state));
    return ok_status();
}

}  // namespace kavrin::app
