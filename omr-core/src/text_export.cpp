/*
 * Builds fixed-width text lines from the fields read off a form and encodes them for output.
 * format_line fills a line of spaces column by column, counting Unicode scalars rather than bytes,
 * so a multi-byte character takes one position. column_text joins the cells' text, using the
 * profile's blank and multi strings, and may swap the whole for a mapped value. encode_output
 * joins the lines and converts the UTF-8 result unless the label already names UTF-8.
 */
#include "omr/text_export.hpp"

#include <algorithm>

#include "common/text_encoding.hpp"
#include "common/utf8.hpp"

namespace kavrin::omr {

namespace {

// The characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// An all-white-space text ends with begin meeting end and gives an empty string.
std::u32string trimmed(const std::u32string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_white_space(text[begin])) ++begin;
    while (end > begin && is_white_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The first field with the name wins, so a later duplicate is never used; null means the column
// stays blank.
const FieldRead* find_field(const std::vector<FieldRead>& fields, const std::string& name) {
    for (const auto& field : fields)
        if (field.name == name) return &field;
    return nullptr;
}

std::u32string column_text(const Column& column, const FieldRead& field, const Profile& profile) {
    std::string text;
    for (const Cell& cell : field.cells) text += cell_text(cell, profile.blank, profile.multi);
    std::u32string scalars = utf8_to_scalars(text);
    if (column.map.empty()) return scalars;
    // The map is matched on trimmed text, so " A " matches key "A", but an unmatched text is
    // returned with its spaces kept.
    const std::string key = scalars_to_utf8(trimmed(scalars));
    for (const auto& [from, to] : column.map)
        if (from == key) return utf8_to_scalars(to);
    return scalars;
}

// Only ASCII letters are folded, so "UTF-8" matches while "utf8" or " utf-8" do not.
bool is_utf8_label(std::string_view label) {
    static constexpr std::string_view kUtf8 = "utf-8";
    if (label.size() != kUtf8.size()) return false;
    for (std::size_t i = 0; i < label.size(); ++i) {
        char c = label[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kUtf8[i]) return false;
    }
    return true;
}

}  // namespace

std::string cell_text(const Cell& cell, std::string_view blank, std::string_view multi) {
    if (cell.status == CellStatus::Multi) return std::string(multi);
    if (!cell.value) return std::string(blank);
    return *cell.value;
}

std::string format_line(const Profile& profile, const std::vector<FieldRead>& fields) {
    std::u32string line(profile.line_width, U' ');
    for (const Column& column : profile.columns) {
        const FieldRead* field = find_field(fields, column.field);
        if (field == nullptr || column.start >= profile.line_width) continue;
        const std::u32string text = column_text(column, *field, profile);
        // start < line_width here, so these bounds cannot overflow.
        const std::uint64_t room = profile.line_width - column.start;
        // With width 10, start 75 and line width 80, room is 5, so at most 5 scalars are copied;
        // shorter text leaves spaces after it.
        const std::uint64_t count = std::min<std::uint64_t>({column.width, text.size(), room});
        std::copy_n(text.begin(), count, line.begin() + static_cast<std::ptrdiff_t>(column.start));
    }
    return scalars_to_utf8(line);
}

Result<std::string> encode_output(const Profile& profile, const std::vector<std::string>& lines) {
    // Every line, the last included, gets the line end.
    const std::string_view line_end = profile.crlf ? "\r\n" : "\n";
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += line_end;
    }
    if (is_utf8_label(profile.encoding)) return text;
    const auto encoding = encoding_for_label(profile.encoding);
    if (!encoding) return Error("bilinmeyen kodlama " + profile.encoding);
    auto bytes = encode_text(*encoding, text);
    // One character the target encoding cannot hold fails the whole output.
    if (!bytes) return Error(profile.encoding + " ile kodlanamayan karakter var");
    return std::move(*bytes);
}

}  // namespace kavrin::omr
