/*
 * Holds the fixed command table and finds commands in it by name. Each row gives a name, where the
 * handler runs, whether it takes the application handle and the shared state, how its failures
 * read, and its handler. The short constants let the rows read as aligned columns. find_command
 * walks the rows in order, and runs_as_task tells which placements leave the main executor as
 * tasks.
 */
#include "app/commands.hpp"

#include <array>

#include "app/command_handlers.hpp"

namespace kavrin::app {

namespace {

// kApp and kState both stand for true, in the columns takes_app and takes_state; kNo is false in
// either.
constexpr bool kApp = true;
constexpr bool kState = true;
constexpr bool kNo = false;
constexpr ErrorText kOuter = ErrorText::Outermost;
constexpr ErrorText kChain = ErrorText::WholeChain;
constexpr RunsOn kMain = RunsOn::MainThread;
constexpr RunsOn kTask = RunsOn::Task;
constexpr RunsOn kPool = RunsOn::TaskWithPool;
constexpr RunsOn kScanPool = RunsOn::TaskWithPoolForScan;
constexpr RunsOn kJob = RunsOn::JobChange;

// The size is fixed: an extra row does not compile, and a missing row would leave a
// value-initialized Command with an empty name and a null handler at the end.
constexpr std::array<Command, 41> kCommands = {{
    {"app_info", kMain, kApp, kState, kOuter, app_info},
    {"account_status", kMain, kNo, kState, kOuter, account_status},
    {"login", kPool, kApp, kState, kOuter, login},
    {"logout", kPool, kApp, kState, kOuter, logout},
    {"sync_now", kMain, kApp, kState, kOuter, sync_now},
    {"connection_test", kPool, kNo, kNo, kOuter, connection_test},
    {"my_form_requests", kPool, kNo, kState, kChain, my_form_requests},
    {"send_form_request", kPool, kNo, kState, kChain, send_form_request},
    {"import_request_image", kPool, kNo, kState, kOuter, import_request_image},
    {"scan_request_image", kScanPool, kNo, kState, kOuter, scan_request_image},
    {"check_update", kTask, kApp, kState, kOuter, check_update},
    {"install_update", kTask, kApp, kState, kOuter, install_update},
    {"start_scan", kMain, kApp, kState, kOuter, start_scan},
    {"import_images", kMain, kApp, kState, kOuter, import_images},
    {"cancel_scan", kMain, kNo, kState, kOuter, cancel_scan},
    {"list_jobs", kPool, kNo, kState, kOuter, list_jobs},
    {"open_job", kPool, kNo, kState, kOuter, open_job},
    {"rename_job", kJob, kNo, kState, kOuter, rename_job},
    {"delete_job", kJob, kNo, kState, kOuter, delete_job},
    {"delete_pages", kJob, kNo, kState, kOuter, delete_pages},
    {"save_page", kJob, kNo, kState, kOuter, save_page},
    {"get_page", kMain, kNo, kState, kOuter, get_page},
    {"reread_page", kJob, kNo, kState, kOuter, reread_page},
    {"get_key", kMain, kNo, kState, kOuter, get_key},
    {"save_key", kJob, kNo, kState, kOuter, save_key},
    {"preview_lines", kPool, kNo, kState, kOuter, preview_lines},
    {"export_txt", kPool, kNo, kState, kOuter, export_txt},
    {"save_text", kPool, kNo, kNo, kOuter, save_text},
    {"get_default_scanner", kMain, kNo, kState, kOuter, get_default_scanner},
    {"set_default_scanner", kMain, kNo, kState, kOuter, set_default_scanner},
    {"list_scanners", kPool, kNo, kState, kOuter, list_scanners},
    {"add_scanner", kPool, kNo, kState, kOuter, add_scanner},
    {"scanner_status", kPool, kNo, kNo, kOuter, scanner_status},
    {"usb_devices", kPool, kNo, kNo, kOuter, usb_devices},
    {"blank_form", kMain, kNo, kNo, kOuter, blank_form},
    {"tpl_build", kMain, kNo, kState, kOuter, tpl_build},
    {"tpl_open", kTask, kNo, kState, kOuter, tpl_open},
    {"tpl_scan", kScanPool, kNo, kState, kOuter, tpl_scan},
    {"tpl_test", kTask, kNo, kState, kChain, tpl_test},
    {"tpl_save", kMain, kNo, kState, kOuter, tpl_save},
    {"tpl_install_local", kMain, kApp, kState, kOuter, tpl_install_local},
}};

}  // namespace

// Task, TaskWithPool and TaskWithPoolForScan are tasks; MainThread and JobChange are not, since
// both start on the main executor.
bool runs_as_task(RunsOn where) { return where != RunsOn::MainThread && where != RunsOn::JobChange; }

// The whole table as a view, in row order.
std::span<const Command> command_table() { return kCommands; }

// Returns the first match in table order; every name in the table differs, so the order never
// decides which row is found.
const Command* find_command(std::string_view name) {
    for (const Command& command : kCommands)
        if (command.name == name) return &command;
    return nullptr;
}

}  // namespace kavrin::app
