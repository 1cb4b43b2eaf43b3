/*
 * Builds the JSON answer of app_info by nesting writers. app_info_json writes the version and API
 * strings and one object per form through write_form_info. That writer in turn writes each profile
 * with write_profile_info and each template field with write_field_info. A form object repeats its
 * first profile's name and notes at top level beside the full profile list, and says whether the
 * program can print the form's blank sheet.
 */
#include "app/app_info.hpp"


#include "common/json_write.hpp"
#include "forms/blank_form_layout.hpp"

namespace kavrin::app {

namespace {

void write_profile_info(std::string& out, const omr::Profile& profile) {
    json::ObjectWriter object(out);
    json::write_string(object.key("name"), profile.name);
    json::write_list(object.key("notes"), profile.notes, json::write_string);
    json::write_u64(object.key("line_width"), profile.line_width);
}

void write_field_info(std::string& out, const omr::Field& field) {
    json::ObjectWriter object(out);
    json::write_string(object.key("name"), field.name);
    json::write_string(object.key("kind"), omr::field_kind_name(field.kind));
    json::write_list(object.key("values"), field.values, json::write_string);
    json::write_u64(object.key("rows"), field.rows);
    json::write_u64(object.key("first_question"), field.first_question);
}

void write_form_info(std::string& out, const omr::FormPackageHandle& form) {
    json::ObjectWriter object(out);
    json::write_string(object.key("id"), form->id);
    json::write_string(object.key("name"), form->name);
    json::write_string(object.key("publisher"), form->publisher);
    json::write_u64(object.key("version"), form->version);
    // Every way into the registry reads the package, which refuses one without
    // a profile; the check only keeps a package put together in memory from
    // reaching past the end of the list.
    static const omr::Profile kNoProfile;
    // kNoProfile is a default-constructed profile, so its name and notes are written as they stand
    // when no profile exists.
    const omr::Profile& first = form->profiles.empty() ? kNoProfile : form->profile();
    json::write_string(object.key("profile"), first.name);
    json::write_list(object.key("profile_notes"), first.notes, json::write_string);
    json::write_list(object.key("profiles"), form->profiles, write_profile_info);
    json::write_list(object.key("fields"), form->template_.fields, write_field_info);
    json::write_bool(object.key("printable"), is_printable_form(form->id));
}

}  // namespace

// True only when the sheet layouts know this exact id; any other form, installed or not, is
// reported as not printable.
bool is_printable_form(std::string_view id) { return forms::find_sheet_layout(id) != nullptr; }

std::string app_info_json(std::string_view version, std::string_view api,
                          const std::vector<omr::FormPackageHandle>& forms) {
    std::string out;
    {
        // The braces end the writer before out is returned, so whatever it writes on destruction
        // is already in the text.
        json::ObjectWriter object(out);
        json::write_string(object.key("version"), version);
        json::write_string(object.key("api"), api);
        json::write_list(object.key("forms"), forms, write_form_info);
    }
    return out;
}

}  // namespace kavrin::app
