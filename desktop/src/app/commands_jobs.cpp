// Commands of the job store and its results: jobs, pages, answer keys and export.

#include "app/command_handlers.hpp"
#include "common/json_write.hpp"
#include "jobs/export_commands.hpp"
#include "jobs/job_commands.hpp"

namespace kavrin::app {

namespace {

void write_summary(std::string& out, const jobs::JobSummary& summary) { summary.serialize(out); }

void write_job_list(std::string& out, const std::vector<jobs::JobSummary>& summaries) {
    json::write_list(out, summaries, write_summary);
}

// {"job": summary, "pages": stored pages in page order}, the pages written
// straight from their files into the reply.
void write_opened_job(std::string& out, const jobs::JobStore& store, const jobs::ListedJob& listed,
                      std::string_view id, PageMeasures measures) {
    json::ObjectWriter object(out);
    write_summary(object.key("job"), listed.job);
    store.write_page_list(object.key("pages"), id, listed.pages, std::cerr, measures,
                          [measures](std::string& text, const jobs::StoredPage& page) { page.serialize(text, measures); });
    if (const auto& interrupted = listed.interrupted_session) {
        json::ObjectWriter session(object.key("interrupted_session"));
        json::write_string(session.key("source"), interrupted->source);
        session.key("started_at") += std::to_string(interrupted->started_at);
        json::write_u64(session.key("pages"), interrupted->pages);
    }
}

// The key with the members of every object by name, or null.
void write_key(std::string& out, const std::optional<json::Value>& key) {
    if (key) json::write_compact_by_name(out, *key);
    else out += "null";
}

// Answers a call with the reply of its blocking work.
void answer_with_reply(Call& done, Result<std::string> reply) { done.answer(std::move(reply)); }

}  // namespace

// Reads every job file: off the main executor, so that a data folder of
// hundreds of large jobs holds up no other command.
void list_jobs(Call& call) {
    std::move(call).blocking<std::string>(
        [store = call.state()->jobs]() -> Reply {
            std::string out;
            write_job_list(out, jobs::list_jobs(*store));
            return out;
        },
        answer_with_reply);
}

Reply opened_job_reply(const jobs::JobStore& store, std::string_view id, PageMeasures measures,
                       InterruptedSessionNotice notice) {
    Result<jobs::ListedJob> listed = jobs::list_job(store, id);
    if (listed && notice == InterruptedSessionNotice::Told)
        listed->interrupted_session = jobs::take_interrupted_session(store, id);
    return reply_of(listed, [&](std::string& out, const jobs::ListedJob& job) {
        write_opened_job(out, store, job, id, measures);
    });
}

// `measures: false` leaves the cells' measures out of the pages (a job's page
// list): each cell is its index, value and status alone. `get_page` gives one
// page whole.
void open_job(Call& call) {
    ArgReader args(call.command(), call.args());
    std::string id = args.text("id");
    const bool measures = args.optional_boolean("measures").value_or(true);
    if (!args) return call.answer(args.error());
    auto store = call.state()->jobs;
    std::move(call).blocking<std::string>(
        [store, id, measures] {
            return opened_job_reply(*store, id, measures ? PageMeasures::Kept : PageMeasures::Left,
                                    InterruptedSessionNotice::Told);
        },
        [](Call& done, Result<std::string> reply) { done.answer(std::move(reply)); });
}

void rename_job(Call& call) {
    ArgReader args(call.command(), call.args());
    std::string id = args.text("id");
    std::string name = args.text("name");
    if (!args) return call.answer(args.error());
    const auto& state = call.state();
    std::move(call).in_job_order<std::string>(
        state->job_order, id,
        [store = state->jobs, id, name] { return reply_of(jobs::rename_job(*store, id, name), write_summary); },
        answer_with_reply);
}

// The changes of a job run in its order, off the main executor: deleting a
// big job or many pages takes long, and a change waits for the job's lock
// while a page of it is read again.
void delete_job(Call& call) {
    ArgReader args(call.command(), call.args());
    std::string id = args.text("id");
    if (!args) return call.answer(args.error());
    const auto& state = call.state();
    std::move(call).in_job_order<std::string>(
        state->job_order, id,
        [store = state->jobs, scanning = std::shared_ptr<const std::atomic<bool>>(state, &state->scanning), id] {
            return null_reply(jobs::delete_job(*store, *scanning, id));
        },
        [](Call& done, Result<std::string> reply) { done.answer(std::move(reply)); });
}

void delete_pages(Call& call) {
    ArgReader args(call.command(), call.args());
    std::string id = args.text("id");
    std::vector<std::uint64_t> pages = args.u64_list("pages");
    if (!args) return call.answer(args.error());
    const auto& state = call.state();
    std::move(call).in_job_order<std::string>(
        state->job_order, id,
        [store = state->jobs, scanning = std::shared_ptr<const std::atomic<bool>>(state, &state->scanning), id,
         pages = std::move(pages)] {
            return reply_of(jobs::delete_pages(*store, *scanning, id, pages), write_summary);
        },
        [](Call& done, Result<std::string> reply) { done.answer(std::move(reply)); });
}

void save_page(Call& call) {
    ArgReader args(call.command(), call.args());
    jobs::StoredPage page = args.stored_page("page");
    if (!args) return call.answer(args.error());
    const auto& state = call.state();
    const std::string id = page.result.session;
    std::move(call).in_job_order<std::string>(
        state->job_order, id,
        [store = state->jobs, page = std::move(page)] { return null_reply(jobs::save_page(*store, page)); },
        answer_with_reply);
}

void get_page(Call& call) {
    ArgReader args(call.command(), call.args());
    const std::string id = args.text("id");
    const std::uint64_t page = args.u64("page");
    if (!args) return call.answer(args.error());
    call.answer(reply_of(jobs::get_page(*call.state()->jobs, id, page),
                         [](std::string& out, const jobs::StoredPage& stored) { stored.serialize(out); }));
}

void reread_page(Call& call) {
    ArgReader args(call.command(), call.args());
    std::string session = args.text("session");
    const std::uint64_t page = args.u64("page");
    std::string image = args.path("image", PathUse::Read);
    std::string form = args.text("form");
    if (!args) return call.answer(args.error());
    const auto& state = call.state();
    std::move(call).in_job_order<std::string>(
        state->job_order, session,
        [store = state->jobs, forms = state->forms, read = state->read_stored_page, session, page, image, form] {
            return reply_of(jobs::reread_page(*store, forms, read, session, page, image, form),
                            [](std::string& out, const jobs::PageResult& result) { result.write_json(out); });
        },
        [](Call& done, Result<std::string> reply) { done.answer(std::move(reply)); });
}

void get_key(Call& call) {
    ArgReader args(call.command(), call.args());
    const std::string id = args.text("id");
    if (!args) return call.answer(args.error());
    call.answer(reply_of(jobs::get_key(*call.state()->jobs, id), write_key));
}

void save_key(Call& call) {
    ArgReader args(call.command(), call.args());
    std::string id = args.text("id");
    json::Value key = args.any("key");
    if (!args) return call.answer(args.error());
    const auto& state = call.state();
    std::move(call).in_job_order<std::string>(
        state->job_order, id,
        [store = state->jobs, id, key = std::move(key)] { return null_reply(jobs::save_key(*store, id, key)); },
        answer_with_reply);
}

namespace {

// Where an export's sheets come from: the call itself (`sheets`), or the
// stored pages of a job (`job` and `pages`), which a job of thousands of
// sheets needs: its sheets do not fit in one call.
struct ExportSheets {
    std::optional<std::string> job;
    std::vector<std::uint64_t> pages;
    std::vector<omr::SheetRead> sheets;
};

ExportSheets read_export_sheets(ArgReader& args, const json::Value& raw) {
    ExportSheets source;
    const json::Value* job = argument(raw, "job");
    if (job != nullptr && job->kind != json::Kind::Null) {
        source.job = args.text("job");
        source.pages = args.u64_list("pages");
    } else {
        source.sheets = args.sheets("sheets");
    }
    return source;
}

// The sheets to export; a job's pages are read from its files (blocking work).
Result<std::vector<omr::SheetRead>> export_sheets(const jobs::JobStore& store, ExportSheets source) {
    if (!source.job) return std::move(source.sheets);
    return jobs::stored_sheets(store, *source.job, source.pages);
}

}  // namespace

// A job's pages are read off the main executor; sheets that came with the
// call are formatted there as well, as they are parsed already.
void preview_lines(Call& call) {
    ArgReader args(call.command(), call.args());
    const std::string form = args.text("form");
    ExportSheets source = read_export_sheets(args, call.args());
    const auto profile = args.optional_index("profile");
    if (!args) return call.answer(args.error());
    const auto& state = call.state();
    std::move(call).blocking<std::string>(
        [forms = state->forms, store = state->jobs, form, source = std::move(source), profile]() mutable -> Reply {
            auto sheets = export_sheets(*store, std::move(source));
            if (!sheets) return sheets.error();
            return reply_of(jobs::preview_lines(*forms, form, *sheets, profile),
                            [](std::string& out, const std::vector<std::string>& lines) {
                                json::write_list(out, lines, json::write_string);
                            });
        },
        [](Call& done, Result<std::string> reply) { done.answer(std::move(reply)); });
}

// A file the user chose may be slow or never answer (a network folder, a
// named pipe): written off the main executor.
void export_txt(Call& call) {
    ArgReader args(call.command(), call.args());
    std::string form = args.text("form");
    ExportSheets source = read_export_sheets(args, call.args());
    std::string path = args.path("path", PathUse::Write);
    const auto profile = args.optional_index("profile");
    if (!args) return call.answer(args.error());
    const auto& state = call.state();
    std::filesystem::path data_dir = call.app()->config().data_dir;
    std::move(call).blocking<std::string>(
        [forms = state->forms, store = state->jobs, form = std::move(form), source = std::move(source),
         path = std::move(path), profile, data_dir = std::move(data_dir)]() mutable -> Reply {
            auto sheets = export_sheets(*store, std::move(source));
            if (!sheets) return sheets.error();
            return reply_of(jobs::export_txt(*forms, form, *sheets, path, profile, data_dir),
                            [](std::string& out, std::size_t lines) { json::write_u64(out, lines); });
        },
        [](Call& done, Result<std::string> reply) { done.answer(std::move(reply)); });
}

void save_text(Call& call) {
    ArgReader args(call.command(), call.args());
    std::string path = args.path("path", PathUse::Write);
    std::string text = args.text("text");
    if (!args) return call.answer(args.error());
    std::move(call).blocking<std::string>(
        [path = std::move(path), text = std::move(text), data_dir = call.app()->config().data_dir] {
            return null_reply(jobs::save_text(path, text, data_dir));
        },
        [](Call& done, Result<std::string> reply) { done.answer(std::move(reply)); });
}

}  // namespace kavrin::app
