# WHATWG labels and encoders for the text export.
target_sources(kavrin_common PRIVATE
  src/text_encoding.cpp
  src/text_encoding_labels.cpp
  src/text_encoding_single_byte.cpp
)

kavrin_add_test(text_encoding_tests SOURCES tests/text_encoding_test.cpp LIBS kavrin_common)
