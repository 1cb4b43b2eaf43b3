/*
 * Exports the readings of sheets through a form's export profile. Both the preview and the file
 * export find the form, then format one line per sheet in the given order. The file export then
 * encodes the lines and writes them. stored_sheets rebuilds the sheets from a job's stored pages,
 * in the order the caller names them. Every write, the BOM-prefixed text of save_text included,
 * goes through write_user_file. That function refuses paths inside the data folder and replaces
 * the file whole.
 */
#include "jobs/export_commands.hpp"

#include <iostream>
#include <unordered_map>

#include "common/atomic_file.hpp"
#include "common/files.hpp"
#include "jobs/job_commands.hpp"
#include "omr/text_export.hpp"

namespace kavrin::jobs {

namespace {

// The UTF-8 byte order mark, so that spreadsheet programs read the CSV as UTF-8.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// An empty handle becomes an error that carries the form's name.
Result<omr::FormPackageHandle> find_form(const forms::FormRegistry& forms, std::string_view form) {
    omr::FormPackageHandle package = forms.find(form);
    if (!package) return Error("Bilinmeyen form: " + std::string(form));
    return package;
}

// Only each sheet's fields feed its line, and the lines keep the order of the sheets.
std::vector<std::string> export_lines(const omr::Profile& profile, const std::vector<omr::SheetRead>& sheets) {
    std::vector<std::string> lines;
    lines.reserve(sheets.size());
    for (const auto& sheet : sheets) lines.push_back(omr::format_line(profile, sheet.fields));
    return lines;
}

// The user's file is replaced whole, never written in place; one inside the
// data folder is refused, whatever links lead there: the program's own files
// are not the page's to choose.
Status write_user_file(std::string_view path, std::string_view bytes, const std::filesystem::path& data_dir) {
    // The check runs before anything is written, so a refused path leaves no temporary behind.
    if (path_inside(data_dir, std::filesystem::path(path)))
        return Error(std::string(path) + " yazılamadı: " + std::string(kInsideDataFolder));
    // Replacement failures are reported with the user's path in front of the reason.
    if (auto written = replace_user_file(std::filesystem::path(path), bytes, kSharedFileMode); !written)
        return Error(std::string(path) + " yazılamadı: " + written.error().message());
    return ok_status();
}

}  // namespace

Result<std::vector<std::string>> preview_lines(const forms::FormRegistry& forms, std::string_view form,
                                               const std::vector<omr::SheetRead>& sheets,
                                               std::optional<std::uint64_t> profile) {
    auto package = find_form(forms, form);
    if (!package) return package.error();
    return export_lines((*package)->profile(profile), sheets);
}

// The count returned is sheets.size(), one line per sheet. A failed encoding returns before any
// write.
Result<std::size_t> export_txt(const forms::FormRegistry& forms, std::string_view form,
                               const std::vector<omr::SheetRead>& sheets, std::string_view path,
                               std::optional<std::uint64_t> profile, const std::filesystem::path& data_dir) {
    auto package = find_form(forms, form);
    if (!package) return package.error();
    const omr::Profile& chosen = (*package)->profile(profile);
    auto bytes = omr::encode_output(chosen, export_lines(chosen, sheets));
    if (!bytes) return bytes.error();
    if (auto written = write_user_file(path, *bytes, data_dir); !written) return written.error();
    return sheets.size();
}

// A single missing or unread page fails the whole call, with no partial result. A number named
// twice yields its sheet twice.
Result<std::vector<omr::SheetRead>> stored_sheets(const JobStore& store, std::string_view job,
                                                  const std::vector<std::uint64_t>& pages) {
    // The export's lines need the cells' values alone: the measures, most
    // of a record, are left unread.
    auto opened = open_job(store, job, std::cerr, omr::CellMeasures::Left);
    if (!opened) return opened.error();
    // The pointers point into opened->pages, which lives until the function returns.
    std::unordered_map<std::uint64_t, const StoredPage*> by_number;
    by_number.reserve(opened->pages.size());
    for (const StoredPage& page : opened->pages) by_number.emplace(page.result.page, &page);
    std::vector<omr::SheetRead> sheets;
    sheets.reserve(pages.size());
    for (const std::uint64_t number : pages) {
        const auto found = by_number.find(number);
        // For example, page 7 gives "7. " followed by the reason.
        if (found == by_number.end()) return Error(std::to_string(number) + ". " + std::string(kExportPageMissing));
        if (!found->second->result.sheet) return Error(std::to_string(number) + ". " + std::string(kExportPageUnread));
        sheets.push_back(*found->second->result.sheet);
    }
    return sheets;
}

// The three BOM bytes are placed before the text in one buffer, so they are written in the same
// replacement.
Status save_text(std::string_view path, std::string_view text, const std::filesystem::path& data_dir) {
    std::string bytes(kUtf8Bom);
    bytes += text;
    return write_user_file(path, bytes, data_dir);
}

}  // namespace kavrin::jobs
