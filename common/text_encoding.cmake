# WHATWG labels and encoders for the text export.
target_sources(kavrin_common PRIVATE
  src/text_encoding.cpp
  src/text_encoding_labels.cpp
  src/text_encoding_single_byte.cpp
  src/text_encoding_multi_byte.cpp
)

kavrin_add_test(text_encoding_tests
  SOURCES tests/text_encoding_test.cpp tests/text_encoding_multi_byte_test.cpp
  LIBS kavrin_common)
if(KAVRIN_TESTS)
  # The tests' decoders read the same index tables (src/encoding_indexes/)
  # and index jis0212, which only the EUC-JP decoder needs (tests/encoding_indexes/).
  target_include_directories(text_encoding_tests PRIVATE src tests)
endif()
