// Reading and writing form packages as JSON. Each record lists its members in
// written order; the reader takes them in any order or as an array (except
// Field), skips unknown members and refuses repeated ones.

#include "common/json_read.hpp"
#include "common/json_write.hpp"
#include "form_package_check.hpp"
#include "omr/form_package.hpp"

namespace kavrin::omr {

using json::FieldSpec;
using json::Value;

Result<FieldKind> read_field_kind(const Value& value) {
    static constexpr std::string_view kNames[] = {"columns", "choice", "answers"};
    auto index = json::read_variant(value, kNames, /*allow_empty_object=*/true);
    if (!index) return index.error();
    return static_cast<FieldKind>(*index);
}

namespace {

Result<Mark> read_mark(const Value& value) {
    static constexpr FieldSpec kFields[] = {{"x"}, {"y"}};
    Mark mark;
    auto status = json::read_record(value, "Mark", kFields, [&](std::size_t i, const Value& v) -> Status {
        KAVRIN_ASSIGN(i == 0 ? mark.x : mark.y, json::read_f32(v));
        return ok_status();
    });
    if (!status) return status.error();
    return mark;
}

Result<Bubble> read_bubble(const Value& value) {
    static constexpr FieldSpec kFields[] = {{"row"}, {"col"}, {"x"}, {"y"}, {"baseline"}};
    Bubble bubble;
    auto status = json::read_record(value, "Bubble", kFields, [&](std::size_t i, const Value& v) -> Status {
        switch (i) {
            case 0: KAVRIN_ASSIGN(bubble.row, json::read_u64(v)); break;
            case 1: KAVRIN_ASSIGN(bubble.col, json::read_u64(v)); break;
            case 2: KAVRIN_ASSIGN(bubble.x, json::read_f32(v)); break;
            case 3: KAVRIN_ASSIGN(bubble.y, json::read_f32(v)); break;
            default: KAVRIN_ASSIGN(bubble.baseline, json::read_f32(v)); break;
        }
        return ok_status();
    });
    if (!status) return status.error();
    return bubble;
}

Result<Field> read_field(const Value& value) {
    static constexpr FieldSpec kFields[] = {{"name"},   {"kind"}, {"rect"}, {"rows"}, {"cols"},
                                            {"values"}, {"first_question", true}, {"bubbles"}};
    Field field;
    auto status = json::read_record(
        value, "Field", kFields,
        [&](std::size_t i, const Value& v) -> Status {
            switch (i) {
                case 0: KAVRIN_ASSIGN(field.name, json::read_string(v)); break;
                case 1: KAVRIN_ASSIGN(field.kind, read_field_kind(v)); break;
                case 2: KAVRIN_ASSIGN(field.rect, json::read_f32x4(v)); break;
                case 3: KAVRIN_ASSIGN(field.rows, json::read_u64(v)); break;
                case 4: KAVRIN_ASSIGN(field.cols, json::read_u64(v)); break;
                case 5: KAVRIN_ASSIGN(field.values, json::read_list<std::string>(v, json::read_string)); break;
                case 6: KAVRIN_ASSIGN(field.first_question, json::read_u64(v)); break;
                default: KAVRIN_ASSIGN(field.bubbles, json::read_list<Bubble>(v, read_bubble)); break;
            }
            return ok_status();
        },
        /*allow_array=*/false);
    if (!status) return status.error();
    return field;
}

Result<Template> read_template(const Value& value) {
    static constexpr FieldSpec kFields[] = {{"id"}, {"name"}, {"ref_width"}, {"ref_height"},
                                            {"radius"}, {"marks"}, {"fields"}};
    Template tmpl;
    auto status = json::read_record(value, "Template", kFields, [&](std::size_t i, const Value& v) -> Status {
        switch (i) {
            case 0: KAVRIN_ASSIGN(tmpl.id, json::read_string(v)); break;
            case 1: KAVRIN_ASSIGN(tmpl.name, json::read_string(v)); break;
            case 2: KAVRIN_ASSIGN(tmpl.ref_width, json::read_u32(v)); break;
            case 3: KAVRIN_ASSIGN(tmpl.ref_height, json::read_u32(v)); break;
            case 4: KAVRIN_ASSIGN(tmpl.radius, json::read_f32(v)); break;
            case 5: KAVRIN_ASSIGN(tmpl.marks, json::read_list<Mark>(v, read_mark)); break;
            default: KAVRIN_ASSIGN(tmpl.fields, json::read_list<Field>(v, read_field)); break;
        }
        return ok_status();
    });
    if (!status) return status.error();
    return tmpl;
}

Result<Column> read_column(const Value& value) {
    static constexpr FieldSpec kFields[] = {{"field"}, {"start"}, {"width"}, {"map", true}};
    Column column;
    auto status = json::read_record(value, "Column", kFields, [&](std::size_t i, const Value& v) -> Status {
        switch (i) {
            case 0: KAVRIN_ASSIGN(column.field, json::read_string(v)); break;
            case 1: KAVRIN_ASSIGN(column.start, json::read_u64(v)); break;
            case 2: KAVRIN_ASSIGN(column.width, json::read_u64(v)); break;
            default: KAVRIN_ASSIGN(column.map, json::read_string_map(v)); break;
        }
        return ok_status();
    });
    if (!status) return status.error();
    return column;
}

Result<Profile> read_profile(const Value& value) {
    static constexpr FieldSpec kFields[] = {{"name"},  {"line_width"}, {"encoding"}, {"crlf"},
                                            {"blank"}, {"multi"},      {"columns"},  {"notes", true}};
    Profile profile;
    auto status = json::read_record(value, "Profile", kFields, [&](std::size_t i, const Value& v) -> Status {
        switch (i) {
            case 0: KAVRIN_ASSIGN(profile.name, json::read_string(v)); break;
            case 1: KAVRIN_ASSIGN(profile.line_width, json::read_u64(v)); break;
            case 2: KAVRIN_ASSIGN(profile.encoding, json::read_string(v)); break;
            case 3: KAVRIN_ASSIGN(profile.crlf, json::read_bool(v)); break;
            case 4: KAVRIN_ASSIGN(profile.blank, json::read_char(v)); break;
            case 5: KAVRIN_ASSIGN(profile.multi, json::read_char(v)); break;
            case 6: KAVRIN_ASSIGN(profile.columns, json::read_list<Column>(v, read_column)); break;
            default: KAVRIN_ASSIGN(profile.notes, json::read_list<std::string>(v, json::read_string)); break;
        }
        return ok_status();
    });
    if (!status) return status.error();
    return profile;
}

Result<FormPackage> read_package(const Value& value) {
    static constexpr FieldSpec kFields[] = {{"id"}, {"name"}, {"publisher", true}, {"version"}, {"template"}, {"profiles"}};
    FormPackage package;
    auto status = json::read_record(value, "FormPackage", kFields, [&](std::size_t i, const Value& v) -> Status {
        switch (i) {
            case 0: KAVRIN_ASSIGN(package.id, json::read_string(v)); break;
            case 1: KAVRIN_ASSIGN(package.name, json::read_string(v)); break;
            case 2: KAVRIN_ASSIGN(package.publisher, json::read_string(v)); break;
            case 3: KAVRIN_ASSIGN(package.version, json::read_u32(v)); break;
            case 4: KAVRIN_ASSIGN(package.template_, read_template(v)); break;
            default: KAVRIN_ASSIGN(package.profiles, json::read_list<Profile>(v, read_profile)); break;
        }
        return ok_status();
    });
    if (!status) return status.error();
    return package;
}

void write_field(std::string& out, const Field& field) {
    json::ObjectWriter object(out);
    json::write_string(object.key("name"), field.name);
    json::write_string(object.key("kind"), field_kind_name(field.kind));
    json::write_list(object.key("rect"), field.rect, json::write_f32);
    json::write_u64(object.key("rows"), field.rows);
    json::write_u64(object.key("cols"), field.cols);
    json::write_list(object.key("values"), field.values, json::write_string);
    json::write_u64(object.key("first_question"), field.first_question);
    json::write_list(object.key("bubbles"), field.bubbles, [](std::string& o, const Bubble& bubble) {
        json::ObjectWriter b(o);
        json::write_u64(b.key("row"), bubble.row);
        json::write_u64(b.key("col"), bubble.col);
        json::write_f32(b.key("x"), bubble.x);
        json::write_f32(b.key("y"), bubble.y);
        json::write_f32(b.key("baseline"), bubble.baseline);
    });
}

void write_template(std::string& out, const Template& tmpl) {
    json::ObjectWriter object(out);
    json::write_string(object.key("id"), tmpl.id);
    json::write_string(object.key("name"), tmpl.name);
    json::write_u64(object.key("ref_width"), tmpl.ref_width);
    json::write_u64(object.key("ref_height"), tmpl.ref_height);
    json::write_f32(object.key("radius"), tmpl.radius);
    json::write_list(object.key("marks"), tmpl.marks, [](std::string& o, const Mark& mark) {
        json::ObjectWriter m(o);
        json::write_f32(m.key("x"), mark.x);
        json::write_f32(m.key("y"), mark.y);
    });
    json::write_list(object.key("fields"), tmpl.fields, write_field);
}

void write_profile(std::string& out, const Profile& profile) {
    json::ObjectWriter object(out);
    json::write_string(object.key("name"), profile.name);
    json::write_u64(object.key("line_width"), profile.line_width);
    json::write_string(object.key("encoding"), profile.encoding);
    json::write_bool(object.key("crlf"), profile.crlf);
    json::write_string(object.key("blank"), profile.blank);
    json::write_string(object.key("multi"), profile.multi);
    json::write_list(object.key("columns"), profile.columns, [](std::string& o, const Column& column) {
        json::ObjectWriter c(o);
        json::write_string(c.key("field"), column.field);
        json::write_u64(c.key("start"), column.start);
        json::write_u64(c.key("width"), column.width);
        json::ObjectWriter map(c.key("map"));
        for (const auto& [key, text] : column.map) json::write_string(map.key(key), text);
    });
    json::write_list(object.key("notes"), profile.notes, json::write_string);
}

}  // namespace

Result<Profile> profile_from_value(const Value& value) { return read_profile(value); }

Result<FormPackage> FormPackage::from_json(std::string_view text) {
    auto value = json::parse(text);
    if (!value) return std::move(value).error().context("form paketi okunamadı");
    auto package = read_package(*value);
    if (!package) return std::move(package).error().context("form paketi okunamadı");
    if (package->profiles.empty()) return Error(package->id + ": çıktı profili yok");
    if (package->template_.id != package->id) return Error(package->id + ": şablon kimliği paketle uyuşmuyor");
    if (auto status = check_reading_invariants(*package); !status) return status.error();
    return package;
}

std::string FormPackage::to_json() const {
    std::string out;
    {
        json::ObjectWriter object(out);
        json::write_string(object.key("id"), id);
        json::write_string(object.key("name"), name);
        json::write_string(object.key("publisher"), publisher);
        json::write_u64(object.key("version"), version);
        write_template(object.key("template"), template_);
        json::write_list(object.key("profiles"), profiles, write_profile);
    }
    return out;
}

}  // namespace kavrin::omr
