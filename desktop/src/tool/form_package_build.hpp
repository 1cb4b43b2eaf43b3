#pragma once
// The last step of the template tool: the template built last, the package
// data the user typed and one export profile become a form package, which is
// saved as a file (`tpl_save`) or installed for the running program
// (`tpl_install_local`). The package is passed once through its own JSON text
// and back, so what is saved or installed is exactly what a later reading of
// that text gives.

#include <cstdint>
#include <optional>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"
#include "omr/form_package.hpp"
#include "tool/tool_state.hpp"

namespace kavrin::tool {

// The package data typed in the tool.
struct PackageMeta {
    std::string id;
    std::string name;
    std::string publisher;
    std::uint32_t version = 0;

    bool operator==(const PackageMeta&) const = default;
};

// Reads the argument `meta` whole (all four members required, others
// skipped); `version` must be a whole number from 0 to 2^32 - 1. The error is
// the strict reader's message.
Result<PackageMeta> read_package_meta(const json::Value& value);

// The form identifier as packages carry it: white space (the Unicode
// White_Space characters) trimmed at both ends, lower case. None when the
// result is empty or holds anything but a-z, 0-9, "-" and "_".
std::optional<std::string> normalise_form_id(std::string_view id);

// Assembles the package from the template built last. Fails with the first of
// "Önce şablonu oluşturun.", "Şablonda hiç alan yok.", the identifier
// message, "Çıktı kolonu '{}' şablonda yok." or the reader's message when the
// written package does not read back.
Result<omr::FormPackage> build_package(ToolSlot& slot, const PackageMeta& meta, const omr::Profile& profile);

// Writes the package's text to `path` (as the page sent it) atomically: a
// failed save leaves any file that was there whole. Fails with
// "{path} yazılamadı: {system's text}".
Status save_package(const omr::FormPackage& package, const std::string& path);

}  // namespace kavrin::tool
