#pragma once
// The built-in form packages as the program reads them, for the tests that
// check them against their drawings, their exports and read-back sheets.

#include <string_view>
#include <vector>

#include "omr/form_package.hpp"

namespace kavrin::forms::test {

// Every built-in package in the program's order, read once; a package that
// does not read is a test failure and left out.
const std::vector<omr::FormPackage>& builtin_packages();

// The built-in package of that id; an empty package, with a test failure,
// when there is none.
const omr::FormPackage& builtin_package(std::string_view id);

}  // namespace kavrin::forms::test
