/*
 * Builds the summary of one job for the job list: from_meta counts pages, unread pages, doubtful
 * cells and runs from the metadata alone; summary_of adds whether the job has an answer key and
 * the key's object member "summary"; serialize writes all of it as one JSON object.
 */
#include "jobs/job_summary.hpp"

#include <algorithm>

#include "common/json_write.hpp"

namespace kavrin::jobs {

JobSummary JobSummary::from_meta(const JobMeta& meta) {
    JobSummary summary;
    summary.id = meta.id;
    summary.name = meta.name;
    summary.created_at = meta.created_at;
    summary.updated_at = meta.updated_at;
    summary.pages = meta.pages.size();
    summary.runs = meta.runs.size();
    for (const auto& [number, brief] : meta.pages) {
        if (brief.form) summary.forms.push_back(*brief.form);
        if (!brief.ok) ++summary.failed;
        summary.issues += brief.issues;
    }
    // Sorting before std::unique makes every form appear once: forms B, A, B become A, B.
    std::sort(summary.forms.begin(), summary.forms.end());
    summary.forms.erase(std::unique(summary.forms.begin(), summary.forms.end()), summary.forms.end());
    return summary;
}

void JobSummary::serialize(std::string& out) const {
    json::ObjectWriter object(out);
    json::write_string(object.key("id"), id);
    json::write_string(object.key("name"), name);
    // The times go in as bare integers, not strings.
    object.key("created_at") += std::to_string(created_at);
    object.key("updated_at") += std::to_string(updated_at);
    json::write_u64(object.key("pages"), pages);
    json::write_u64(object.key("failed"), failed);
    json::write_u64(object.key("issues"), issues);
    json::write_list(object.key("forms"), forms, json::write_string);
    json::write_u64(object.key("runs"), runs);
    json::write_bool(object.key("has_key"), has_key);
    std::string& value = object.key("evaluation");
    // Without an object "summary" in the key, "evaluation" is written as null.
    if (evaluation) json::write_compact_by_name(value, *evaluation);
    else value += "null";
}

std::string JobSummary::to_json() const {
    std::string out;
    serialize(out);
    return out;
}

JobSummary summary_of(const JobStore& store, const JobMeta& meta) {
    JobSummary summary = JobSummary::from_meta(meta);
    auto key = store.read_key(meta.id);
    // A key that cannot be read or parsed counts as no key: has_key stays false.
    if (!key || !key->has_value()) return summary;
    summary.has_key = true;
    const json::Value& value = **key;
    // The last of repeated names counts, as everywhere the key's members are ordered.
    const json::Value* found = nullptr;
    if (value.kind == json::Kind::Object)
        for (const auto& member : value.members)
            if (member.key == "summary") found = &member.value;
    if (found != nullptr && found->kind == json::Kind::Object) summary.evaluation = *found;
    return summary;
}

}  // namespace kavrin::jobs
