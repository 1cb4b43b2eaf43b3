# Image primitives and timing-mark detection of the reading core.
target_sources(kavrin_omr PRIVATE src/image_ops.cpp src/timing_marks.cpp)

kavrin_add_test(omr_image_ops_tests
  SOURCES tests/image_ops_test.cpp tests/timing_marks_test.cpp
  LIBS kavrin_omr)

# The mean filter's loops and the timing band's mask are loops over integers
# written for the vectoriser; let GCC vectorise them with remainder loops too
# (the results do not change). Clang does not know the option.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(src/image_ops.cpp src/timing_marks.cpp PROPERTIES COMPILE_OPTIONS "-fvect-cost-model=dynamic")
endif()
