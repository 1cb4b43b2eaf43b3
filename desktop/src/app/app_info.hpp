#pragma once
// The answer of `app_info`: the program's version, the vendor API's base
// address and one entry per installed form package, in registry order, with
// its export profiles and template fields.

#include <string>
#include <string_view>
#include <vector>

#include "omr/form_package.hpp"

namespace kavrin::app {

// The program's own forms, whose blank sheets it can print; compared exactly.
bool is_printable_form(std::string_view id);

std::string app_info_json(std::string_view version, std::string_view api,
                          const std::vector<omr::FormPackageHandle>& forms);

}  // namespace kavrin::app
