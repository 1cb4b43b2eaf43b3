# Image codecs: JPEG (libjpeg) and PNG (libpng) decoding, our own BMP decoder,
# JPEG encoding and the 180-degree turn.
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)

# libjpeg from its static archive. The shared library reaches its
# thread-local choice of SIMD routines through __tls_get_addr on every block
# it transforms, about 2 % of what decoding and encoding a page take; linked
# into the program, the access is a plain load. Its symbols stay hidden, so
# that the libraries that load the shared libjpeg (PDF rendering) keep to
# their own copy.
option(KAVRIN_STATIC_JPEG "Link libjpeg from its static archive (faster decoding and encoding)" ON)
add_library(kavrin_jpeg INTERFACE)
if(KAVRIN_STATIC_JPEG)
  find_library(KAVRIN_JPEG_ARCHIVE NAMES libjpeg.a)
  if(NOT KAVRIN_JPEG_ARCHIVE)
    kavrin_missing("libjpeg's static archive libjpeg.a (Debian package libjpeg62-turbo-dev)"
                   "the static libjpeg" KAVRIN_STATIC_JPEG)
  endif()
  target_include_directories(kavrin_jpeg INTERFACE ${JPEG_INCLUDE_DIRS})
  target_link_libraries(kavrin_jpeg INTERFACE "${KAVRIN_JPEG_ARCHIVE}")
  target_link_options(kavrin_jpeg INTERFACE "LINKER:--exclude-libs,libjpeg.a")
else()
  target_link_libraries(kavrin_jpeg INTERFACE JPEG::JPEG)
endif()

target_sources(kavrin_common PRIVATE
  src/image_codec.cpp
  src/jpeg_codec.cpp
  src/png_decode.cpp
  src/bmp_decode.cpp
  src/image_codec_bmp_rows.cpp
  src/image_codec_bmp_rle.cpp
)
target_link_libraries(kavrin_common PRIVATE kavrin_jpeg PNG::PNG)

# The tests build their PNG and JPEG fixtures with the libraries themselves.
kavrin_add_test(image_codec_tests
  SOURCES tests/image_codec_test.cpp tests/image_codec_jpeg_test.cpp tests/image_codec_png_test.cpp
          tests/image_codec_bmp_test.cpp tests/image_codec_fixtures.cpp
          tests/image_codec_flat_blocks_test.cpp tests/image_codec_flat_encode_test.cpp
  LIBS kavrin_common kavrin_jpeg PNG::PNG)

if(KAVRIN_FUZZ)
  add_executable(fuzz_image_decode fuzz/fuzz_image_decode.cpp)
  target_link_libraries(fuzz_image_decode PRIVATE kavrin_common)
  target_link_options(fuzz_image_decode PRIVATE -fsanitize=fuzzer)
endif()
