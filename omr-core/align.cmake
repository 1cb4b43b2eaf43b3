# Alignment of a scan to a template, the window ring search that alignment and
# reading share, and form identification.
target_sources(kavrin_omr PRIVATE
  src/alignment.cpp
  src/ink_map.cpp
  src/ring_window.cpp
  src/identify.cpp
  src/column_signature.cpp
  src/fills_on_grid.cpp
  src/lost_marks_split.cpp)

# With the identification of whole synthetic sheets of the kit.
kavrin_add_test(omr_align_tests
  SOURCES tests/alignment_test.cpp tests/identify_test.cpp tests/column_signature_test.cpp tests/fills_on_grid_test.cpp tests/lost_marks_split_test.cpp tests/ring_window_test.cpp tests/identify_kit_test.cpp
  LIBS kavrin_omr kavrin_sheet_kit)

# The window ring search and the ink map are loops over integers written for
# the vectoriser; let GCC vectorise them with remainder loops too (the results
# do not change). Clang does not know the option.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(src/ring_window.cpp src/ink_map.cpp PROPERTIES COMPILE_OPTIONS "-fvect-cost-model=dynamic")
endif()
