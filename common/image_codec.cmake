# Image codecs: JPEG (libjpeg) and PNG (libpng) decoding, our own BMP decoder,
# JPEG encoding and the 180-degree turn.
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)

target_sources(kavrin_common PRIVATE
  src/image_codec.cpp
  src/jpeg_codec.cpp
  src/png_decode.cpp
  src/bmp_decode.cpp
  src/image_codec_bmp_rows.cpp
  src/image_codec_bmp_rle.cpp
)
target_link_libraries(kavrin_common PRIVATE JPEG::JPEG PNG::PNG)

# The tests build their PNG and JPEG fixtures with the libraries themselves.
kavrin_add_test(image_codec_tests
  SOURCES tests/image_codec_test.cpp tests/image_codec_jpeg_test.cpp tests/image_codec_png_test.cpp
          tests/image_codec_bmp_test.cpp tests/image_codec_fixtures.cpp
  LIBS kavrin_common JPEG::JPEG PNG::PNG)

if(KAVRIN_FUZZ)
  add_executable(fuzz_image_decode fuzz/fuzz_image_decode.cpp)
  target_link_libraries(fuzz_image_decode PRIVATE kavrin_common)
  target_link_options(fuzz_image_decode PRIVATE -fsanitize=fuzzer)
endif()
