// Commands of the job store and its results: jobs, pages, answer keys and export.

#include "app/command_handlers.hpp"
#include "jobs/export_commands.hpp"
#include "jobs/job_commands.hpp"
#include "jobs/reread.hpp"

namespace kavrin::app {

void list_jobs(Call& call) { call.answer(jobs::list_jobs(*call.state()->jobs)); }

void open_job(Call& call) {
    ArgReader args(call.command(), call.args());
    std::string id = args.text("id");
    if (!args) return call.answer(args.error());
    auto store = call.state()->jobs;
    std::move(call).blocking<std::string>([store, id] { return jobs::open_job(*store, id); },
                                          [](Call& done, Result<std::string> reply) { done.answer(reply); });
}

void rename_job(Call& call) {
    ArgReader args(call.command(), call.args());
    const std::string id = args.text("id");
    const std::string name = args.text("name");
    if (!args) return call.answer(args.error());
    call.answer(jobs::rename_job(*call.state()->jobs, id, name));
}

void delete_job(Call& call) {
    ArgReader args(call.command(), call.args());
    const std::string id = args.text("id");
    if (!args) return call.answer(args.error());
    call.answer(jobs::delete_job(*call.state()->jobs, call.state()->scanning, id));
}

void delete_pages(Call& call) {
    ArgReader args(call.command(), call.args());
    const std::string id = args.text("id");
    const std::vector<std::uint64_t> pages = args.u64_list("pages");
    if (!args) return call.answer(args.error());
    call.answer(jobs::delete_pages(*call.state()->jobs, call.state()->scanning, id, pages));
}

void save_page(Call& call) {
    ArgReader args(call.command(), call.args());
    const jobs::StoredPage page = args.stored_page("page");
    if (!args) return call.answer(args.error());
    call.answer(jobs::save_page(*call.state()->jobs, page));
}

void reread_page(Call& call) {
    ArgReader args(call.command(), call.args());
    std::string session = args.text("session");
    const std::uint64_t page = args.u64("page");
    std::string image = args.text("image");
    std::string form = args.text("form");
    if (!args) return call.answer(args.error());
    const auto& state = call.state();
    std::move(call).blocking<std::string>(
        [store = state->jobs, forms = state->forms, read = state->read_page, session, page, image, form] {
            return jobs::reread_page(*store, forms, read, session, page, image, form);
        },
        [](Call& done, Result<std::string> reply) { done.answer(reply); });
}

void get_key(Call& call) {
    ArgReader args(call.command(), call.args());
    const std::string id = args.text("id");
    if (!args) return call.answer(args.error());
    call.answer(jobs::get_key(*call.state()->jobs, id));
}

void save_key(Call& call) {
    ArgReader args(call.command(), call.args());
    const std::string id = args.text("id");
    const json::Value key = args.any("key");
    if (!args) return call.answer(args.error());
    call.answer(jobs::save_key(*call.state()->jobs, id, key));
}

void preview_lines(Call& call) {
    ArgReader args(call.command(), call.args());
    const std::string form = args.text("form");
    const auto sheets = args.sheets("sheets");
    const auto profile = args.optional_index("profile");
    if (!args) return call.answer(args.error());
    call.answer(jobs::preview_lines(*call.state()->forms, form, sheets, profile));
}

void export_txt(Call& call) {
    ArgReader args(call.command(), call.args());
    const std::string form = args.text("form");
    const auto sheets = args.sheets("sheets");
    const std::string path = args.text("path");
    const auto profile = args.optional_index("profile");
    if (!args) return call.answer(args.error());
    call.answer(jobs::export_txt(*call.state()->forms, form, sheets, path, profile));
}

void save_text(Call& call) {
    ArgReader args(call.command(), call.args());
    const std::string path = args.text("path");
    const std::string text = args.text("text");
    if (!args) return call.answer(args.error());
    call.answer(jobs::save_text(path, text));
}

}  // namespace kavrin::app
