# Alignment of a scan to a template, the window ring search that alignment and
# reading share, and form identification.
target_sources(kavrin_omr PRIVATE
  src/alignment.cpp
  src/ink_map.cpp
  src/ring_window.cpp
  src/identify.cpp)

set(align_test_sources tests/alignment_test.cpp tests/identify_test.cpp tests/ring_window_test.cpp)
set(align_test_libs kavrin_omr)
# Identification of whole synthetic sheets, when the sheet kit is built.
if(TARGET kavrin_sheet_kit)
  list(APPEND align_test_sources tests/identify_kit_test.cpp)
  list(APPEND align_test_libs kavrin_sheet_kit)
endif()
kavrin_add_test(omr_align_tests SOURCES ${align_test_sources} LIBS ${align_test_libs})

# The window ring search and the ink map are loops over integers written for
# the vectoriser; let GCC vectorise them with remainder loops too (the results
# do not change). Clang does not know the option.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(src/ring_window.cpp src/ink_map.cpp PROPERTIES COMPILE_OPTIONS "-fvect-cost-model=dynamic")
endif()
