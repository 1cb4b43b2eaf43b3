/*
 * Turns a JobMeta into the text of islem.json and back through the shared json value tree. Records
 * are read by field tables handed to json::read_record and written by object_value builders in a
 * fixed member order. Runs and page briefs each have their own reader and writer. Pages form a
 * JSON object keyed by page-number text, which read_pages turns into a map and to_pretty_json
 * writes back. When "runs" or "pages" is absent, the field keeps its default value.
 */
#include "jobs/job_meta.hpp"

#include "common/json_read.hpp"
#include "common/json_write.hpp"
#include "jobs/job_files.hpp"

namespace kavrin::jobs {

using json::Value;

namespace {

Result<Run> read_run(const Value& value) {
    Run run;
    // "scanner" may be missing and is then left without a value; "at", "source" and "pages" must
    // be present.
    const json::RecordField fields[] = {
        json::field("at", run.at, json::read_i64),
        json::field("source", run.source, json::read_string),
        json::field_or_default("scanner", run.scanner, json::read_optional_string),
        json::field("pages", run.pages, json::read_u64),
    };
    auto status = json::read_record(value, "Run", fields, /*allow_array=*/false);
    if (!status) return status.error();
    return run;
}

Result<PageBrief> read_brief(const Value& value) {
    PageBrief brief;
    // A brief without "form" keeps no form; "ok" and "issues" are required.
    const json::RecordField fields[] = {
        json::field_or_default("form", brief.form, json::read_optional_string),
        json::field("ok", brief.ok, json::read_bool),
        json::field("issues", brief.issues, json::read_u32),
    };
    auto status = json::read_record(value, "PageBrief", fields, /*allow_array=*/false);
    if (!status) return status.error();
    return brief;
}

// A page key is a decimal number without sign, leading zeros or spaces.
std::optional<std::uint64_t> page_key(std::string_view key) {
    // decimal_number alone would take "007"; refusing leading zeros leaves each page number one
    // spelling, the one std::to_string writes. "0" itself passes.
    if (key.size() > 1 && key.front() == '0') return std::nullopt;
    return decimal_number(key);
}

Result<std::map<std::uint64_t, PageBrief>> read_pages(const Value& value) {
    if (value.kind != json::Kind::Object) return json::invalid_type(value, "a map");
    std::map<std::uint64_t, PageBrief> pages;
    for (const auto& member : value.members) {
        const auto number = page_key(member.key);
        // The error quotes the offending key and gives the position json::at reports for the end
        // of its value.
        if (!number)
            return Error("invalid value: string \"" + member.key + "\", expected u64" + json::at(member.value.end));
        auto brief = read_brief(member.value);
        if (!brief) return brief.error();
        pages[*number] = std::move(brief).value();  // a repeated key keeps its last brief, as a map does
    }
    return pages;
}

Value run_value(const Run& run) {
    return json::object_value({{"at", json::integer_value(run.at)},
                         {"source", json::string_value(run.source)},
                         {"scanner", json::optional_string_value(run.scanner)},
                         {"pages", json::unsigned_value(run.pages)}});
}

Value brief_value(const PageBrief& brief) {
    return json::object_value({{"form", json::optional_string_value(brief.form)},
                         {"ok", json::bool_value(brief.ok)},
                         {"issues", json::unsigned_value(brief.issues)}});
}

}  // namespace

std::string JobMeta::to_pretty_json() const {
    std::vector<Value> run_values;
    for (const auto& run : runs) run_values.push_back(run_value(run));
    std::vector<json::Member> page_members;
    // Keys come out as std::to_string text, which page_key reads back, and in ascending numeric
    // order because pages is a std::map.
    for (const auto& [number, brief] : pages) page_members.push_back({std::to_string(number), brief_value(brief)});
    const Value meta = json::object_value({{"id", json::string_value(id)},
                                     {"name", json::string_value(name)},
                                     {"created_at", json::integer_value(created_at)},
                                     {"updated_at", json::integer_value(updated_at)},
                                     {"runs", json::array_value(std::move(run_values))},
                                     {"pages", json::object_value(std::move(page_members))}});
    std::string out;
    // AsGiven keeps the members in the order built above rather than sorting them by name.
    json::write_pretty(out, meta, json::MemberOrder::AsGiven);
    return out;
}

Result<JobMeta> JobMeta::from_json(std::string_view text) {
    auto value = json::parse(text);
    // A text that does not parse returns the parser's error unchanged.
    if (!value) return value.error();
    JobMeta meta;
    const json::RecordField fields[] = {
        json::field("id", meta.id, json::read_string),
        json::field("name", meta.name, json::read_string),
        json::field("created_at", meta.created_at, json::read_i64),
        json::field("updated_at", meta.updated_at, json::read_i64),
        json::field_or_default("runs", meta.runs, json::list_of<Run>(read_run)),
        json::field_or_default("pages", meta.pages, read_pages),
    };
    // The field table fills meta in place, so meta is only returned after the status shows every
    // required field was read.
    auto status = json::read_record(*value, "JobMeta", fields, /*allow_array=*/false);
    if (!status) return status.error();
    return meta;
}

}  // namespace kavrin::jobs
