// Reading and writing form packages as JSON. Each record lists its members in
// written order; the reader takes them in any order or as an array (except
// Field), skips unknown members and refuses repeated ones.

#include "common/json_read.hpp"
#include "common/json_write.hpp"
#include "form_package_check.hpp"
#include "omr/form_package.hpp"

namespace kavrin::omr {

using json::Value;

// read_variant yields a position in kNames, which is cast straight to FieldKind. The names must
// therefore stay in the order columns, choice, answers, the same order field_kind_name writes.
Result<FieldKind> read_field_kind(const Value& value) {
    static constexpr std::string_view kNames[] = {"columns", "choice", "answers"};
    auto index = json::read_variant(value, kNames, /*allow_empty_object=*/true);
    if (!index) return index.error();
    return static_cast<FieldKind>(*index);
}

namespace {

Result<Mark> read_mark(const Value& value) {
    Mark mark;
    // The bindings point into `mark`, so read_record fills it in place; the mark is returned only
    // when the whole record read without error.
    const json::RecordField fields[] = {
        json::field("x", mark.x, json::read_f32),
        json::field("y", mark.y, json::read_f32),
    };
    auto status = json::read_record(value, "Mark", fields);
    if (!status) return status.error();
    return mark;
}

Result<Bubble> read_bubble(const Value& value) {
    Bubble bubble;
    const json::RecordField fields[] = {
        json::field("row", bubble.row, json::read_u64),
        json::field("col", bubble.col, json::read_u64),
        json::field("x", bubble.x, json::read_f32),
        json::field("y", bubble.y, json::read_f32),
        json::field("baseline", bubble.baseline, json::read_f32),
    };
    auto status = json::read_record(value, "Bubble", fields);
    if (!status) return status.error();
    return bubble;
}

Result<Field> read_field(const Value& value) {
    // Rows, cols, values and bubbles are only parsed here. Whether they agree with each other is
    // left to check_reading_invariants, which from_json runs afterwards.
    Field field;
    const json::RecordField fields[] = {
        json::field("name", field.name, json::read_string),
        json::field("kind", field.kind, read_field_kind),
        json::field("rect", field.rect, json::read_f32x4),
        json::field("rows", field.rows, json::read_u64),
        json::field("cols", field.cols, json::read_u64),
        json::field("values", field.values, json::list_of<std::string>(json::read_string)),
        json::field_or_default("first_question", field.first_question, json::read_u64),
        json::field("bubbles", field.bubbles, json::list_of<Bubble>(read_bubble)),
    };
    auto status = json::read_record(value, "Field", fields, /*allow_array=*/false);
    if (!status) return status.error();
    return field;
}

// Zero page sizes and bad radii pass this reader; check_reading_invariants refuses them later.
Result<Template> read_template(const Value& value) {
    Template tmpl;
    const json::RecordField fields[] = {
        json::field("id", tmpl.id, json::read_string),
        json::field("name", tmpl.name, json::read_string),
        json::field("ref_width", tmpl.ref_width, json::read_u32),
        json::field("ref_height", tmpl.ref_height, json::read_u32),
        json::field("radius", tmpl.radius, json::read_f32),
        json::field("marks", tmpl.marks, json::list_of<Mark>(read_mark)),
        json::field("fields", tmpl.fields, json::list_of<Field>(read_field)),
    };
    auto status = json::read_record(value, "Template", fields);
    if (!status) return status.error();
    return tmpl;
}

Result<Column> read_column(const Value& value) {
    Column column;
    const json::RecordField fields[] = {
        json::field("field", column.field, json::read_string),
        json::field("start", column.start, json::read_u64),
        json::field("width", column.width, json::read_u64),
        json::field_or_default("map", column.map, json::read_string_map),
    };
    auto status = json::read_record(value, "Column", fields);
    if (!status) return status.error();
    return column;
}

Result<Profile> read_profile(const Value& value) {
    Profile profile;
    const json::RecordField fields[] = {
        json::field("name", profile.name, json::read_string),
        json::field("line_width", profile.line_width, json::read_u64),
        json::field("encoding", profile.encoding, json::read_string),
        json::field("crlf", profile.crlf, json::read_bool),
        json::field("blank", profile.blank, json::read_char),
        json::field("multi", profile.multi, json::read_char),
        json::field("columns", profile.columns, json::list_of<Column>(read_column)),
        json::field_or_default("notes", profile.notes, json::list_of<std::string>(json::read_string)),
    };
    auto status = json::read_record(value, "Profile", fields);
    if (!status) return status.error();
    return profile;
}

// This reader only parses. A non-empty profile list, the template id and the reading invariants
// are checked by from_json, so a package built here alone may break them.
Result<FormPackage> read_package(const Value& value) {
    FormPackage package;
    const json::RecordField fields[] = {
        json::field("id", package.id, json::read_string),
        json::field("name", package.name, json::read_string),
        json::field_or_default("publisher", package.publisher, json::read_string),
        json::field("version", package.version, json::read_u32),
        json::field("template", package.template_, read_template),
        json::field("profiles", package.profiles, json::list_of<Profile>(read_profile)),
    };
    auto status = json::read_record(value, "FormPackage", fields);
    if (!status) return status.error();
    return package;
}

// Keys are written in the order read_field binds them, and first_question is always written, so
// from_json reads back every member written here.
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
        // The map object is always written, empty when the column has none. It is declared after
        // `c`, so it is destroyed, and its object closed, first.
        json::ObjectWriter map(c.key("map"));
        for (const auto& [key, text] : column.map) json::write_string(map.key(key), text);
    });
    json::write_list(object.key("notes"), profile.notes, json::write_string);
}

}  // namespace

// Reads one profile on its own, without the package checks from_json runs, the line-width cap
// among them.
Result<Profile> profile_from_value(const Value& value) { return read_profile(value); }

Result<FormPackage> FormPackage::from_json(std::string_view text) {
    auto value = json::parse(text);
    // Parse and read failures get the same context line; the later checks prefix their message
    // with the package id instead.
    if (!value) return std::move(value).error().context("form paketi okunamadı");
    auto package = read_package(*value);
    if (!package) return std::move(package).error().context("form paketi okunamadı");
    // This is refused before the invariants run, since profile() falls back to front() on the
    // profile list.
    if (package->profiles.empty()) return Error(package->id + ": çıktı profili yok");
    if (package->template_.id != package->id) return Error(package->id + ": şablon kimliği paketle uyuşmuyor");
    // The invariants run only on a package that read in full and passed the id check, so the
    // template they walk is complete.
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
