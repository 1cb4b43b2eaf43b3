#include "jobs/page_record.hpp"

#include "common/json_read.hpp"

namespace kavrin::jobs {

using json::FieldSpec;
using json::Value;

namespace {

Result<std::optional<omr::SheetRead>> read_optional_sheet(const Value& value) {
    return json::read_optional<omr::SheetRead>(value, omr::SheetRead::from_value);
}

void write_members(json::ObjectWriter& object, const PageResult& page) {
    json::write_string(object.key("session"), page.session);
    json::write_u64(object.key("page"), page.page);
    json::write_string(object.key("image"), page.image);
    json::write_optional_string(object.key("control"), page.control);
    json::write_optional_string(object.key("form"), page.form);
    json::write_bool(object.key("form_confident"), page.form_confident);
    serialize_sheet_entry(object, page.sheet);
    json::write_optional_string(object.key("error"), page.error);
}

}  // namespace

void serialize_sheet_entry(json::ObjectWriter& object, const std::optional<omr::SheetRead>& sheet) {
    std::string& out = object.key("sheet");
    if (sheet) sheet->write_json(out);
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

void StoredPage::serialize(std::string& out) const {
    json::ObjectWriter object(out);
    write_members(object, result);
    json::write_list(object.key("edited"), edited, json::write_string);
}

std::string StoredPage::to_json() const {
    std::string out;
    serialize(out);
    return out;
}

Result<StoredPage> StoredPage::from_value(const Value& value) {
    static constexpr FieldSpec kFields[] = {{"session"},     {"page"},          {"image"},
                                            {"control", true}, {"form", true}, {"form_confident"},
                                            {"sheet", true}, {"error", true}, {"edited", true}};
    StoredPage stored;
    PageResult& page = stored.result;
    auto status = json::read_record(
        value, "StoredPage", kFields,
        [&](std::size_t i, const Value& v) -> Status {
            switch (i) {
                case 0: KAVRIN_ASSIGN(page.session, json::read_string(v)); break;
                case 1: KAVRIN_ASSIGN(page.page, json::read_u64(v)); break;
                case 2: KAVRIN_ASSIGN(page.image, json::read_string(v)); break;
                case 3: KAVRIN_ASSIGN(page.control, json::read_optional_string(v)); break;
                case 4: KAVRIN_ASSIGN(page.form, json::read_optional_string(v)); break;
                case 5: KAVRIN_ASSIGN(page.form_confident, json::read_bool(v)); break;
                case 6: KAVRIN_ASSIGN(page.sheet, read_optional_sheet(v)); break;
                case 7: KAVRIN_ASSIGN(page.error, json::read_optional_string(v)); break;
                default: KAVRIN_ASSIGN(stored.edited, json::read_list<std::string>(v, json::read_string)); break;
            }
            return ok_status();
        },
        /*allow_array=*/false);
    if (!status) return status.error();
    return stored;
}

Result<StoredPage> StoredPage::from_json(std::string_view text) {
    auto value = json::parse(text);
    if (!value) return value.error();
    return from_value(*value);
}

Result<std::vector<omr::SheetRead>> read_sheet_list(const Value& value) {
    return json::read_list<omr::SheetRead>(value, omr::SheetRead::from_value);
}

}  // namespace kavrin::jobs
