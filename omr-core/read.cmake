# Bubble reading with its cell decisions, the fast ring search it uses, and
# the review image.
target_sources(kavrin_omr PRIVATE
  src/fast_ring_search.cpp
  src/read_fields.cpp
  src/read_fields_placement.cpp
  src/read_fields_scores.cpp
  src/read_fields_cells.cpp
  src/review_image.cpp
)

# The prefix-sum ring search adds blocks of candidate sums in integer loops;
# let the compiler weigh vectorising them with its full cost model (at -O2 it
# vectorises only the cheapest loops). Integer arithmetic only, so the results
# do not change.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(src/fast_ring_search.cpp PROPERTIES COMPILE_OPTIONS "-fvect-cost-model=dynamic")
endif()

kavrin_add_test(omr_read_tests
  SOURCES tests/ring_search_differential_test.cpp tests/read_fields_test.cpp tests/review_image_test.cpp
  LIBS kavrin_omr)

# Reading the synthetic sheets of the test kit, once the kit is part of the build.
if(TARGET kavrin_sheet_kit)
  kavrin_add_test(omr_read_kit_tests
    SOURCES tests/read_kit_test.cpp
    LIBS kavrin_omr kavrin_sheet_kit)
endif()
