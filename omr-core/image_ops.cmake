# Image primitives and timing-mark detection of the reading core.
target_sources(kavrin_omr PRIVATE src/image_ops.cpp src/timing_marks.cpp)

kavrin_add_test(omr_image_ops_tests
  SOURCES tests/image_ops_test.cpp tests/timing_marks_test.cpp
  LIBS kavrin_omr)
