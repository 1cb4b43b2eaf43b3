#include "tool/form_package_build.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/atomic_file.hpp"
#include "common/files.hpp"
#include "common/json_read.hpp"
#include "common/utf8.hpp"

namespace kavrin::tool {

namespace {

constexpr std::string_view kNoTemplate = "Önce şablonu oluşturun.";
constexpr std::string_view kNoFields = "Şablonda hiç alan yok.";
constexpr std::string_view kBadId =
    "Form kimliği yalnızca küçük harf, rakam, - ve _ içerebilir (ör. yayinevi-lgs-1).";
// The KELVIN SIGN (U+212A) in UTF-8: the one character outside ASCII whose
// lower case is an ASCII letter ("k").
constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";

bool allowed_in_id(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

// Records the system's error code of the step that failed, so that the
// message can give the system's own text without the temporary file's name.
class RecordingFileOps : public FileOps {
public:
    int code = 0;

    int create_exclusive(const std::filesystem::path& path, int& fd) override {
        return keep(system_file_ops().create_exclusive(path, fd));
    }
    int write_all(int fd, std::string_view bytes) override { return keep(system_file_ops().write_all(fd, bytes)); }
    int sync(int fd) override { return keep(system_file_ops().sync(fd)); }
    int close(int fd) override { return keep(system_file_ops().close(fd)); }
    int rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return keep(system_file_ops().rename(from, to));
    }

private:
    int keep(int result) {
        if (code == 0) code = result;
        return result;
    }
};

}  // namespace

Result<PackageMeta> read_package_meta(const json::Value& value) {
    PackageMeta meta;
    const json::RecordField fields[] = {
        json::field("id", meta.id, json::read_string),
        json::field("name", meta.name, json::read_string),
        json::field("publisher", meta.publisher, json::read_string),
        json::field("version", meta.version, json::read_u32),
    };
    auto status = json::read_record(value, "PackageMeta", fields);
    if (!status) return status.error();
    return meta;
}

// Lower case by the Unicode default mapping, of which only what can end in
// an allowed identifier matters: A-Z and the Kelvin sign become ASCII; every
// other character outside ASCII (İ becomes i with a combining dot, ı and ş
// stay themselves) is refused either way.
std::optional<std::string> normalise_form_id(std::string_view id) {
    const std::string trimmed(trim_unicode_white_space(id));
    std::string normal;
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        if (std::string_view(trimmed).substr(i).starts_with(kKelvinSign)) {
            normal += 'k';
            i += kKelvinSign.size() - 1;
        } else if (c >= 'A' && c <= 'Z') {
            normal += static_cast<char>(c - 'A' + 'a');
        } else if (allowed_in_id(c)) {
            normal += c;
        } else {
            return std::nullopt;
        }
    }
    if (normal.empty()) return std::nullopt;
    return normal;
}

Result<omr::FormPackage> build_package(ToolSlot& slot, const PackageMeta& meta, const omr::Profile& profile) {
    std::optional<omr::Template> tmpl = built_template(slot);
    if (!tmpl) return Error(kNoTemplate);
    if (tmpl->fields.empty()) return Error(kNoFields);
    std::optional<std::string> id = normalise_form_id(meta.id);
    if (!id) return Error(kBadId);
    for (const omr::Column& column : profile.columns) {
        const bool known = std::any_of(tmpl->fields.begin(), tmpl->fields.end(),
                                       [&](const omr::Field& field) { return field.name == column.field; });
        if (!known) return Error("Çıktı kolonu '" + column.field + "' şablonda yok.");
    }

    omr::FormPackage package;
    package.id = *id;
    package.name = trim_unicode_white_space(meta.name);
    package.publisher = trim_unicode_white_space(meta.publisher);
    package.version = meta.version == 0 ? 1 : meta.version;
    package.template_ = std::move(*tmpl);
    package.template_.id = package.id;
    package.template_.name = package.name;
    package.profiles = {profile};

    auto read_back = omr::FormPackage::from_json(package.to_json());
    if (!read_back) return std::move(read_back).error();
    return std::move(read_back).value();
}

Status save_package(const omr::FormPackage& package, const std::string& path) {
    RecordingFileOps ops;
    const Status written = write_file_atomic(path, package.to_json(), ops);
    if (written) return ok_status();
    return Error(path + " yazılamadı: " + (ops.code != 0 ? system_error_text(ops.code) : written.error().full()));
}

}  // namespace kavrin::tool
