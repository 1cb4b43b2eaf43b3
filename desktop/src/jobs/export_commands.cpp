#include "jobs/export_commands.hpp"

#include "common/atomic_file.hpp"
#include "common/files.hpp"
#include "omr/text_export.hpp"

namespace kavrin::jobs {

namespace {

// The UTF-8 byte order mark, so that spreadsheet programs read the CSV as UTF-8.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

Result<omr::FormPackageHandle> find_form(const forms::FormRegistry& forms, std::string_view form) {
    omr::FormPackageHandle package = forms.find(form);
    if (!package) return Error("Bilinmeyen form: " + std::string(form));
    return package;
}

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
    if (path_inside(data_dir, std::filesystem::path(path)))
        return Error(std::string(path) + " yazılamadı: " + std::string(kInsideDataFolder));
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

Status save_text(std::string_view path, std::string_view text, const std::filesystem::path& data_dir) {
    std::string bytes(kUtf8Bom);
    bytes += text;
    return write_user_file(path, bytes, data_dir);
}

}  // namespace kavrin::jobs
