// Commands of the job store and its results: jobs, pages, answer keys and export.

#include "app/command_handlers.hpp"

namespace kavrin::app {

void list_jobs(Call& call) { answer_unavailable(call); }

void open_job(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("id");
    answer_unavailable(call, args);
}

void rename_job(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("id");
    args.text("name");
    answer_unavailable(call, args);
}

void delete_job(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("id");
    answer_unavailable(call, args);
}

void delete_pages(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("id");
    args.u32_list("pages");
    answer_unavailable(call, args);
}

void save_page(Call& call) {
    ArgReader args(call.command(), call.args());
    args.record_shape("page", "StoredPage");
    answer_unavailable(call, args);
}

void reread_page(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("session");
    args.u32("page");
    args.text("image");
    args.text("form");
    answer_unavailable(call, args);
}

void get_key(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("id");
    answer_unavailable(call, args);
}

void save_key(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("id");
    args.any("key");
    answer_unavailable(call, args);
}

void preview_lines(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("form");
    args.sheets("sheets");
    args.optional_index("profile");
    answer_unavailable(call, args);
}

void export_txt(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("form");
    args.sheets("sheets");
    args.text("path");
    args.optional_index("profile");
    answer_unavailable(call, args);
}

void save_text(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("path");
    args.text("text");
    answer_unavailable(call, args);
}

}  // namespace kavrin::app
