#pragma once
// The handlers of the command table, grouped by the subsystem that does the
// work. Each reads its arguments in table order.

#include "app/arg_reader.hpp"
#include "app/call.hpp"
#include "omr/sheet_read.hpp"

namespace kavrin::jobs {
class JobStore;
}

namespace kavrin::app {

// Application information and printable blank forms.
void app_info(Call& call);
void blank_form(Call& call);

// Vendor services.
void account_status(Call& call);
void login(Call& call);
void logout(Call& call);
void sync_now(Call& call);
void connection_test(Call& call);
void my_form_requests(Call& call);
void send_form_request(Call& call);
void import_request_image(Call& call);
void scan_request_image(Call& call);
void check_update(Call& call);
void install_update(Call& call);

// Scan sessions and file import.
void start_scan(Call& call);
void import_images(Call& call);
void cancel_scan(Call& call);

// Job store and results.
void list_jobs(Call& call);
void open_job(Call& call);
// Whether the pages of open_job's reply carry their cells' measures.
using PageMeasures = omr::CellMeasures;
// Whether open_job's reply tells the job's interrupted session (and takes
// its mark, so that it is told once) or leaves it for the page's opening.
enum class InterruptedSessionNotice { Left, Told };
// The reply of open_job: {"job": summary, "pages": stored pages in page
// order}, and "interrupted_session": {"source", "started_at", "pages"} only
// when it is told; with PageMeasures::Left each cell of the pages is its
// index, value and status alone. Blocks: it reads every page file of the job.
Reply opened_job_reply(const jobs::JobStore& store, std::string_view id, PageMeasures measures = PageMeasures::Kept,
                       InterruptedSessionNotice notice = InterruptedSessionNotice::Left);
void rename_job(Call& call);
void delete_job(Call& call);
void delete_pages(Call& call);
void save_page(Call& call);
void get_page(Call& call);
void reread_page(Call& call);
void get_key(Call& call);
void save_key(Call& call);
void preview_lines(Call& call);
void export_txt(Call& call);
void save_text(Call& call);

// Scanner access.
void get_default_scanner(Call& call);
void set_default_scanner(Call& call);
void list_scanners(Call& call);
void add_scanner(Call& call);
void scanner_status(Call& call);
void usb_devices(Call& call);

// Template tool.
void tpl_build(Call& call);
void tpl_open(Call& call);
void tpl_scan(Call& call);
void tpl_test(Call& call);
void tpl_save(Call& call);
void tpl_install_local(Call& call);

}  // namespace kavrin::app
