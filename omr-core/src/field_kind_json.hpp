#pragma once
// FieldKind is read by both the package and the sheet-result readers.

#include "common/json_read.hpp"
#include "omr/form_package.hpp"

namespace kavrin::omr {

Result<FieldKind> read_field_kind(const json::Value& value);

}  // namespace kavrin::omr
