# Bubble reading with its cell decisions, and the review image.
target_sources(kavrin_omr PRIVATE
  src/field_moves.cpp
  src/ring_sides.cpp
  src/ring_leap.cpp
  src/fills_on_bubbles.cpp
  src/fill_centres.cpp
  src/letter_residue.cpp
  src/erased_edge.cpp
  src/mark_shape.cpp
  src/paper_shade.cpp
  src/read_fields.cpp
  src/read_page.cpp
  src/review_image.cpp
)

kavrin_add_test(omr_read_tests
  SOURCES tests/read_fields_test.cpp tests/review_image_test.cpp tests/scale_guard_test.cpp
          tests/mark_shape_test.cpp tests/letter_residue_test.cpp tests/paper_shade_test.cpp
          tests/field_moves_test.cpp tests/erased_edge_test.cpp tests/ring_sides_test.cpp tests/ring_leap_test.cpp
          tests/fills_on_bubbles_test.cpp tests/fill_centres_test.cpp
  LIBS kavrin_omr)

# Reading the synthetic sheets of the test kit.
kavrin_add_test(omr_read_kit_tests
  SOURCES tests/read_kit_test.cpp tests/read_page_test.cpp
  LIBS kavrin_omr kavrin_sheet_kit)
