/*
 * Turns page results and stored page records into JSON and reads records back. write_members fixes
 * the member order shared by PageResult::write_json, StoredPage::serialize and record_json, the
 * order write_list_entry_as_written matches byte by byte. record_json and page_json_of_record add
 * and strip an empty edited list as plain text. Reading goes through json::read_record, where only
 * session, page, image and form_confident must be present.
 */
#include "jobs/page_record.hpp"

#include <span>

#include "common/json_read.hpp"

namespace kavrin::jobs {

using json::Value;

namespace {

// How record_json ends: the list of edited cells, empty, and the record's
// end. Written as text, so that page_json_of_record can cut it off again.
constexpr std::string_view kUneditedRecordEnd = ",\"edited\":[]}";

// Measures default to Kept, the only choice PageResult::write_json makes.
void write_members(json::ObjectWriter& object, const PageResult& page,
                   omr::CellMeasures measures = omr::CellMeasures::Kept) {
    json::write_string(object.key("session"), page.session);
    json::write_u64(object.key("page"), page.page);
    json::write_string(object.key("image"), page.image);
    json::write_optional_string(object.key("control"), page.control);
    json::write_optional_string(object.key("form"), page.form);
    json::write_bool(object.key("form_confident"), page.form_confident);
    serialize_sheet_entry(object, page.sheet, measures);
    json::write_optional_string(object.key("error"), page.error);
}

void write_record(std::string& out, const PageResult& page, std::span<const std::string> edited,
                  omr::CellMeasures measures) {
    json::ObjectWriter object(out);
    write_members(object, page, measures);
    json::write_list(object.key("edited"), edited, json::write_string);
}

}  // namespace

void serialize_sheet_entry(json::ObjectWriter& object, const std::optional<omr::SheetRead>& sheet,
                           omr::CellMeasures measures) {
    // A missing sheet is still written, as null, so the member is present in every record.
    std::string& out = object.key("sheet");
    if (sheet) sheet->write_json(out, measures);
    else out += "null";
}

void PageResult::write_json(std::string& out) const {
    json::ObjectWriter object(out);
    write_members(object, *this);
}

std::string PageResult::to_json() const {
    std::string out;
    write_json(out);
    return out;
}

void StoredPage::serialize(std::string& out, omr::CellMeasures measures) const {
    write_record(out, result, edited, measures);
}

std::string record_json(const PageResult& page) {
    std::string out;
    page.write_json(out);
    // The last byte of write_json's output is the object's closing brace; replacing it with
    // kUneditedRecordEnd makes the page text a record whose edited list is empty.
    out.pop_back();  // the page's end, which the record's list of edited cells follows
    out += kUneditedRecordEnd;
    return out;
}

std::string page_json_of_record(std::string record) {
    // Expects text ending in kUneditedRecordEnd, as record_json leaves it; the bytes are cut by
    // count without being compared, and the appended brace closes the page object again.
    record.resize(record.size() - kUneditedRecordEnd.size());
    record += '}';
    return record;
}

std::string StoredPage::to_json() const {
    std::string out;
    serialize(out);
    return out;
}

Result<StoredPage> StoredPage::from_value(const Value& value) { return read_value(value, omr::CellMeasures::Kept); }

Result<StoredPage> StoredPage::read_value(const Value& value, omr::CellMeasures measures) {
    StoredPage stored;
    // Each sheet is read with the caller's choice of measures, so the page list can load records
    // without cell measures.
    const auto read_sheet = [measures](const Value& sheet) { return omr::SheetRead::read_value(sheet, measures); };
    PageResult& page = stored.result;
    // Members read with field_or_default may be missing and keep their defaults, so records
    // without control, form, sheet, error or edited still load.
    const json::RecordField fields[] = {
        json::field("session", page.session, json::read_string),
        json::field("page", page.page, json::read_u64),
        json::field("image", page.image, json::read_string),
        json::field_or_default("control", page.control, json::read_optional_string),
        json::field_or_default("form", page.form, json::read_optional_string),
        json::field("form_confident", page.form_confident, json::read_bool),
        json::field_or_default("sheet", page.sheet, json::optional_of<omr::SheetRead>(read_sheet)),
        json::field_or_default("error", page.error, json::read_optional_string),
        json::field_or_default("edited", stored.edited, json::list_of<std::string>(json::read_string)),
    };
    auto status = json::read_record(value, "StoredPage", fields, /*allow_array=*/false);
    if (!status) return status.error();
    return stored;
}

Result<StoredPage> StoredPage::from_json(std::string_view text, omr::CellMeasures measures) {
    auto value = json::parse(text);
    // A parse error is returned before any member is read.
    if (!value) return value.error();
    return read_value(*value, measures);
}

Result<std::vector<omr::SheetRead>> read_sheet_list(const Value& value) {
    return json::read_list<omr::SheetRead>(value, omr::SheetRead::from_value);
}

}  // namespace kavrin::jobs
