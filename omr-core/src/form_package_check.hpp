#pragma once

#include "common/error.hpp"
#include "omr/form_package.hpp"

namespace kavrin::omr {

// Refuses a package against which reading a sheet could crash, hang or
// allocate without bound: too few or unordered timing marks, an empty
// reference page, an absurd bubble radius,
// bubbles outside their grid or standing for no option, cells without a
// bubble, question numbers that overflow, and absurd export line widths.
Status check_reading_invariants(const FormPackage& package);

}  // namespace kavrin::omr
