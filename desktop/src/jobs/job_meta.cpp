#include "jobs/job_meta.hpp"

#include <charconv>

#include "common/json_read.hpp"
#include "jobs/json_layout.hpp"

namespace kavrin::jobs {

using json::FieldSpec;
using json::Value;

Result<std::int64_t> read_i64(const Value& value) {
    if (value.kind != json::Kind::Number || !value.is_integer_literal()) return json::invalid_type(value, "i64");
    std::int64_t result = 0;
    const char* first = value.text.data();
    const char* last = first + value.text.size();
    const auto [end, code] = std::from_chars(first, last, result);
    if (code != std::errc() || end != last) return json::invalid_value(value, "i64");
    return result;
}

namespace {

Result<std::optional<std::string>> read_optional_string(const Value& value) {
    if (value.kind == json::Kind::Null) return std::optional<std::string>();
    auto text = json::read_string(value);
    if (!text) return text.error();
    return std::optional<std::string>(std::move(text).value());
}

Result<Run> read_run(const Value& value) {
    static constexpr FieldSpec kFields[] = {{"at"}, {"source"}, {"scanner", true}, {"pages"}};
    Run run;
    auto status = json::read_record(
        value, "Run", kFields,
        [&](std::size_t i, const Value& v) -> Status {
            switch (i) {
                case 0: KAVRIN_ASSIGN(run.at, read_i64(v)); break;
                case 1: KAVRIN_ASSIGN(run.source, json::read_string(v)); break;
                case 2: KAVRIN_ASSIGN(run.scanner, read_optional_string(v)); break;
                default: KAVRIN_ASSIGN(run.pages, json::read_u64(v)); break;
            }
            return ok_status();
        },
        /*allow_array=*/false);
    if (!status) return status.error();
    return run;
}

Result<PageBrief> read_brief(const Value& value) {
    static constexpr FieldSpec kFields[] = {{"form", true}, {"ok"}, {"issues"}};
    PageBrief brief;
    auto status = json::read_record(
        value, "PageBrief", kFields,
        [&](std::size_t i, const Value& v) -> Status {
            switch (i) {
                case 0: KAVRIN_ASSIGN(brief.form, read_optional_string(v)); break;
                case 1: KAVRIN_ASSIGN(brief.ok, json::read_bool(v)); break;
                default: KAVRIN_ASSIGN(brief.issues, json::read_u32(v)); break;
            }
            return ok_status();
        },
        /*allow_array=*/false);
    if (!status) return status.error();
    return brief;
}

// A page key is a decimal number without sign, leading zeros or spaces.
std::optional<std::uint64_t> page_key(std::string_view key) {
    if (key.empty() || (key.size() > 1 && key.front() == '0')) return std::nullopt;
    for (const char c : key)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, code] = std::from_chars(key.data(), key.data() + key.size(), number);
    if (code != std::errc() || end != key.data() + key.size()) return std::nullopt;
    return number;
}

Result<std::map<std::uint64_t, PageBrief>> read_pages(const Value& value) {
    if (value.kind != json::Kind::Object) return json::invalid_type(value, "a map");
    std::map<std::uint64_t, PageBrief> pages;
    for (const auto& member : value.members) {
        const auto number = page_key(member.key);
        if (!number)
            return Error("invalid value: string \"" + member.key + "\", expected u64" + json::at(member.value.end));
        auto brief = read_brief(member.value);
        if (!brief) return brief.error();
        pages[*number] = std::move(brief).value();  // a repeated key keeps its last brief, as a map does
    }
    return pages;
}

Value run_value(const Run& run) {
    return object_value({{"at", integer_value(run.at)},
                         {"source", string_value(run.source)},
                         {"scanner", optional_string_value(run.scanner)},
                         {"pages", unsigned_value(run.pages)}});
}

Value brief_value(const PageBrief& brief) {
    return object_value({{"form", optional_string_value(brief.form)},
                         {"ok", bool_value(brief.ok)},
                         {"issues", unsigned_value(brief.issues)}});
}

}  // namespace

std::string JobMeta::to_pretty_json() const {
    std::vector<Value> run_values;
    for (const auto& run : runs) run_values.push_back(run_value(run));
    std::vector<json::Member> page_members;
    for (const auto& [number, brief] : pages) page_members.push_back({std::to_string(number), brief_value(brief)});
    const Value meta = object_value({{"id", string_value(id)},
                                     {"name", string_value(name)},
                                     {"created_at", integer_value(created_at)},
                                     {"updated_at", integer_value(updated_at)},
                                     {"runs", array_value(std::move(run_values))},
                                     {"pages", object_value(std::move(page_members))}});
    std::string out;
    write_pretty(out, meta, MemberOrder::AsGiven);
    return out;
}

Result<JobMeta> JobMeta::from_json(std::string_view text) {
    auto value = json::parse(text);
    if (!value) return value.error();
    static constexpr FieldSpec kFields[] = {{"id"}, {"name"}, {"created_at"}, {"updated_at"},
                                            {"runs", true}, {"pages", true}};
    JobMeta meta;
    auto status = json::read_record(
        *value, "JobMeta", kFields,
        [&](std::size_t i, const Value& v) -> Status {
            switch (i) {
                case 0: KAVRIN_ASSIGN(meta.id, json::read_string(v)); break;
                case 1: KAVRIN_ASSIGN(meta.name, json::read_string(v)); break;
                case 2: KAVRIN_ASSIGN(meta.created_at, read_i64(v)); break;
                case 3: KAVRIN_ASSIGN(meta.updated_at, read_i64(v)); break;
                case 4: KAVRIN_ASSIGN(meta.runs, json::read_list<Run>(v, read_run)); break;
                default: KAVRIN_ASSIGN(meta.pages, read_pages(v)); break;
            }
            return ok_status();
        },
        /*allow_array=*/false);
    if (!status) return status.error();
    return meta;
}

}  // namespace kavrin::jobs
