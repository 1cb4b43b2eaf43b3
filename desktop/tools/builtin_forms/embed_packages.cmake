# Writes a C++ source that holds the built-in form packages as constant text.
# Run with cmake -P and:
#   DATA_DIR  folder of the package files, one <id>.json each
#   IDS       the form ids, comma separated, in installation order
#   OUTPUT    the .cpp to write
# Each file's bytes become one raw string literal, unchanged.

set(delimiter "kavrin_form")
string(REPLACE "," ";" ids "${IDS}")
list(LENGTH ids count)

set(body "")
set(names "")
set(index 0)
foreach(id IN LISTS ids)
  set(file "${DATA_DIR}/${id}.json")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "built-in form package missing: ${file}")
  endif()
  file(READ "${file}" text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the literal's closing delimiter")
  endif()
  string(APPEND body "constexpr std::string_view kPackage${index} = R\"${delimiter}(${text})${delimiter}\";\n")
  list(APPEND names "kPackage${index}")
  math(EXPR index "${index} + 1")
endforeach()
list(JOIN names ", " name_list)

set(source "// Generated at build time from the files in forms-data; edit those, not this.\n\n")
string(APPEND source "#include \"forms/builtin_package_data.hpp\"\n\n#include <array>\n\n")
string(APPEND source "namespace kavrin::forms::detail {\n\nnamespace {\n\n${body}\n")
string(APPEND source "constexpr std::array<std::string_view, ${count}> kPackages = {${name_list}};\n\n")
string(APPEND source "}  // namespace\n\n")
string(APPEND source "std::span<const std::string_view> embedded_package_texts() { return kPackages; }\n\n")
string(APPEND source "}  // namespace kavrin::forms::detail\n")

# Rewrite only on change, so that an unchanged package set compiles nothing.
set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL source)
  file(WRITE "${OUTPUT}" "${source}")
endif()
