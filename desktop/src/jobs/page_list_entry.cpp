// The record is matched against the one form StoredPage::serialize gives it
// (compact, every member in record order, strings without escapes) while it
// is copied to the entry, each field's cells put into the list's columns. Each value is checked as the full reader checks it
// (json.cpp's grammar, json_read.cpp's ranges): whatever this file accepts,
// the full reader accepts and writes the same entry of; whatever it is not
// sure of, it gives back, and the full reader decides.

#include "jobs/page_list_entry.hpp"

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <system_error>

#include "common/json_write.hpp"
#include "common/utf8.hpp"
#include "jobs/job_files.hpp"

namespace kavrin::jobs {

namespace {

// A number literal without exponent of at most this many bytes is a finite
// f32 that is neither too large (below 1e12) nor too small (zero, or at
// least 1e-10) for the full reader: it needs no conversion to be checked.
// Most scores are such literals, and they are most of a record.
constexpr std::size_t kPlainF32LiteralBytes = 12;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Walks a record's text, appending to the entry what it takes over. Every
// step returns false when the text is not as the program writes it.
class AsWritten {
public:
    AsWritten(std::string_view text, std::string& out) : text_(text), out_(out) {}

    bool at_end() const { return pos_ == text_.size(); }
    void skip_space() {
        while (pos_ < text_.size() && is_json_space(text_[pos_])) ++pos_;
    }
    // The text between the last copy and here goes to the entry.
    void copy() {
        out_.append(text_.substr(copied_, pos_ - copied_));
        copied_ = pos_;
    }
    // The text between the last copy and here is left out of the entry.
    void drop() { copied_ = pos_; }

    bool literal(std::string_view expected) {
        if (text_.substr(pos_, expected.size()) != expected) return false;
        pos_ += expected.size();
        return true;
    }
    bool next_is(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    // A string of plain and UTF-8 characters without escapes; its content in `content`.
    bool string(std::string_view& content) {
        if (!literal("\"")) return false;
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                content = text_.substr(start, pos_ - start);
                ++pos_;
                return true;
            }
            if (c < 0x20 || c == '\\') return false;
            if (c < 0x80) {
                ++pos_;
                continue;
            }
            char32_t scalar = 0;
            const std::size_t length = utf8_sequence_at(text_, pos_, scalar);
            if (length == 0) return false;
            pos_ += length;
        }
        return false;
    }
    bool string() {
        std::string_view content;
        return string(content);
    }
    bool string_or_null() { return literal("null") || string(); }
    // As string_or_null, with the value's text as written (quotes included) in `written`.
    bool string_or_null(std::string_view& written) {
        const std::size_t start = pos_;
        if (!string_or_null()) return false;
        written = text_.substr(start, pos_ - start);
        return true;
    }
    // One of the names, as a string; the name in `content`.
    bool name_of(std::initializer_list<std::string_view> names, std::string_view& content) {
        if (!string(content)) return false;
        for (const std::string_view name : names)
            if (content == name) return true;
        return false;
    }
    bool name_of(std::initializer_list<std::string_view> names) {
        std::string_view content;
        return name_of(names, content);
    }

    // An unsigned integer as the program writes it (no sign, no leading zero)
    // within the range of `Unsigned`, with its value in `value` when given.
    template <class Unsigned>
    bool unsigned_integer(Unsigned* value = nullptr) {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        if (pos_ == start || (text_[start] == '0' && pos_ - start > 1)) return false;
        Unsigned converted{};
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        const auto [end, code] = std::from_chars(first, last, converted);
        if (value) *value = converted;
        return code == std::errc() && end == last;
    }

    // A number the full reader takes as an f32, with its value in `value`
    // when `value` is given.
    bool f32(float* value = nullptr) {
        const std::size_t start = pos_;
        if (next_is('-')) ++pos_;
        if (next_is('0')) {
            ++pos_;
        } else {
            const std::size_t digits = pos_;
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
            if (pos_ == digits) return false;
        }
        if (next_is('.')) {
            ++pos_;
            const std::size_t digits = pos_;
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
            if (pos_ == digits) return false;
        }
        bool exponent = false;
        if (next_is('e') || next_is('E')) {
            exponent = true;
            ++pos_;
            if (next_is('+') || next_is('-')) ++pos_;
            const std::size_t digits = pos_;
            while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
            if (pos_ == digits) return false;
        }
        if (!value && !exponent && pos_ - start <= kPlainF32LiteralBytes) return true;
        float converted = 0.0f;
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        const auto [end, code] = std::from_chars(first, last, converted);
        // Out of range is refused there, except below the smallest f32,
        // which it takes as zero: left to it.
        if (code != std::errc() || end != last) return false;
        if (value) *value = converted;
        return true;
    }

    // A list of items, each read by `item`.
    template <class Item>
    bool list(Item item) {
        if (!literal("[")) return false;
        if (literal("]")) return true;
        do {
            if (!item()) return false;
        } while (literal(","));
        return literal("]");
    }

private:
    std::string_view text_;
    std::string& out_;
    std::size_t pos_ = 0;
    std::size_t copied_ = 0;
};

// A field's cells as the list without measures writes them: columns of
// their values and statuses, after the first cell's index. Cells whose
// indices do not run one by one are left to the full reader.
class CellColumns {
public:
    bool add(std::uint64_t index, std::string_view value, std::string_view status) {
        if (statuses_.empty()) first_ = index;
        else if (index != next_ || next_ == 0) return false;  // 0: the last index before it was the largest
        next_ = index + 1;
        if (!statuses_.empty()) values_ += ',';
        values_ += value;
        statuses_ += status.front();
        return true;
    }
    void write(std::string& out) const {
        out += R"(,"first":)";
        json::write_u64(out, first_);
        out += R"(,"values":[)";
        out += values_;
        out += R"(],"statuses":")";
        out += statuses_;
        out += R"("})";
    }

private:
    std::uint64_t first_ = 0;
    std::uint64_t next_ = 0;
    std::string values_;
    std::string statuses_;
};

bool cell(AsWritten& text, CellColumns& columns) {
    std::uint64_t index = 0;
    std::string_view value;
    std::string_view status;
    if (!text.literal(R"({"index":)") || !text.unsigned_integer(&index)) return false;
    if (!text.literal(R"(,"value":)") || !text.string_or_null(value)) return false;
    if (!text.literal(R"(,"status":)") || !text.name_of({"ok", "blank", "multi", "doubtful"}, status)) return false;
    if (!text.literal(R"(,"scores":)") || !text.list([&] { return text.f32(); })) return false;
    if (!text.literal(R"(,"region":)")) return false;
    if (!text.literal("null")) {
        if (!text.literal("[")) return false;
        for (int i = 0; i < 4; ++i)
            if ((i > 0 && !text.literal(",")) || !text.f32()) return false;
        if (!text.literal("]")) return false;
    }
    return text.literal("}") && columns.add(index, value, status);
}

bool field(AsWritten& text, std::string& out) {
    if (!text.literal(R"({"name":)") || !text.string()) return false;
    if (!text.literal(R"(,"kind":)") || !text.name_of({"columns", "choice", "answers"})) return false;
    text.copy();
    CellColumns columns;
    if (!text.literal(R"(,"cells":)") || !text.list([&] { return cell(text, columns); })) return false;
    if (!text.literal("}")) return false;
    text.drop();
    columns.write(out);
    return true;
}

bool sheet(AsWritten& text, std::string& out) {
    if (!text.literal(R"({"threshold":)")) return false;
    text.copy();
    float threshold = 0.0f;
    if (!text.f32(&threshold)) return false;
    text.drop();
    json::write_f32(out, threshold);
    if (!text.literal(R"(,"marks_found":)") || !text.unsigned_integer<std::uint64_t>()) return false;
    if (!text.literal(R"(,"marks_expected":)") || !text.unsigned_integer<std::uint64_t>()) return false;
    if (!text.literal(R"(,"marks_matched":)") || !text.unsigned_integer<std::uint64_t>()) return false;
    if (!text.literal(R"(,"fields":)") || !text.list([&] { return field(text, out); })) return false;
    if (!text.literal(R"(,"millis":)") || !text.unsigned_integer<std::uint64_t>()) return false;
    if (!text.literal(R"(,"width":)") || !text.unsigned_integer<std::uint32_t>()) return false;
    if (!text.literal(R"(,"height":)") || !text.unsigned_integer<std::uint32_t>()) return false;
    return text.literal("}");
}

// A page file's path, put where the job's folder is now.
bool path_in_job(AsWritten& text, std::string& out, const std::filesystem::path& job_folder) {
    text.copy();
    std::string_view stored;
    if (!text.string(stored)) return false;
    text.drop();
    json::write_string(out, page_file_in_job(job_folder, std::string(stored)));
    return true;
}

bool record(AsWritten& text, std::string& out, const std::filesystem::path& job_folder) {
    if (!text.literal(R"({"session":)") || !text.string()) return false;
    if (!text.literal(R"(,"page":)") || !text.unsigned_integer<std::uint64_t>()) return false;
    if (!text.literal(R"(,"image":)") || !path_in_job(text, out, job_folder)) return false;
    if (!text.literal(R"(,"control":)")) return false;
    if (!text.literal("null") && !path_in_job(text, out, job_folder)) return false;
    if (!text.literal(R"(,"form":)") || !text.string_or_null()) return false;
    if (!text.literal(R"(,"form_confident":)") || !(text.literal("true") || text.literal("false"))) return false;
    if (!text.literal(R"(,"sheet":)")) return false;
    if (!text.literal("null") && !sheet(text, out)) return false;
    if (!text.literal(R"(,"error":)") || !text.string_or_null()) return false;
    // A record stored as read, before any correction, may have no list of corrections.
    if (text.next_is('}')) {
        text.copy();
        out += R"(,"edited":[]})";
        return text.literal("}");
    }
    if (!text.literal(R"(,"edited":)") || !text.list([&] { return text.string(); })) return false;
    if (!text.literal("}")) return false;
    text.copy();
    return true;
}

}  // namespace

bool write_list_entry_as_written(std::string& out, std::string_view record_text,
                                 const std::filesystem::path& job_folder) {
    const std::size_t before = out.size();
    std::size_t start = 0;
    while (start < record_text.size() && is_json_space(record_text[start])) ++start;
    AsWritten text(record_text.substr(start), out);
    bool whole = record(text, out, job_folder);
    if (whole) {
        text.skip_space();
        whole = text.at_end();
    }
    if (!whole) out.resize(before);
    return whole;
}

}  // namespace kavrin::jobs
