#pragma once
// The messages with which alignment fails.

#include "common/error.hpp"

namespace kavrin::omr {

inline Error too_few_page_marks_error() { return Error("taramada yeterli zamanlama işareti yok"); }
inline Error marks_mismatch_error() { return Error("zamanlama işaretleri şablonla eşleşmedi"); }

}  // namespace kavrin::omr
