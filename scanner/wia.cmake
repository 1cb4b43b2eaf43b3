# Local scanners: the WIA-shaped layer on SANE (SANE itself runs in the helper
# program, kavrin-helper; the layer uses only SANE's headers), the WIA client
# on that layer, the WIA phase of discovery, and the one-page scan over all
# three protocols.
find_path(SANE_INCLUDE_DIR sane/sane.h REQUIRED)

# Which backends and devices are local (the helper narrows SANE to them, the
# layer refuses the others' names) and the HRESULTs of both live in
# kavrin_helper_link (helper/).

target_sources(kavrin_scanner PRIVATE
  src/wia/wia_device.cpp
  src/wia/sane_link.cpp
  src/wia/sane_frame.cpp
  src/wia/sane_wia.cpp
  src/wia/wia_client.cpp
  src/wia/wia_discovery.cpp
  src/one_page_scan.cpp
)
target_include_directories(kavrin_scanner PRIVATE src ${SANE_INCLUDE_DIR})
target_link_libraries(kavrin_scanner PUBLIC kavrin_helper_link)

if(KAVRIN_TESTS)
  add_library(kavrin_wia_fakes STATIC tests/fake_wia.cpp)
  target_include_directories(kavrin_wia_fakes PUBLIC tests)
  target_link_libraries(kavrin_wia_fakes PUBLIC kavrin_scanner)

  # Every fake device on loopback and SANE's test device, for tests that scan
  # through the program's own layers.
  add_library(kavrin_fake_devices INTERFACE)
  target_link_libraries(kavrin_fake_devices INTERFACE kavrin_scanner_fakes kavrin_wsd_fakes kavrin_wia_fakes)
  target_compile_definitions(kavrin_fake_devices INTERFACE
    KAVRIN_SANE_CONFIG="${CMAKE_CURRENT_SOURCE_DIR}/tests/sane-config")
endif()

# The client and discovery against the scripted device; frames and the rules
# of the SANE layer as pure functions.
kavrin_add_test(scanner_wia_tests
  SOURCES tests/wia_client_test.cpp tests/sane_rules_test.cpp
  LIBS kavrin_scanner kavrin_wia_fakes)

# The layer on real SANE with its virtual test device, each case in a child
# process that reads a copy of tests/sane-config.
kavrin_add_test(scanner_sane_tests
  SOURCES tests/sane_test_device_test.cpp
  LIBS kavrin_scanner kavrin_wia_fakes kavrin_test_support)
if(KAVRIN_TESTS)
  target_include_directories(scanner_sane_tests PRIVATE src)
  target_compile_definitions(scanner_sane_tests PRIVATE
    KAVRIN_SANE_CONFIG="${CMAKE_CURRENT_SOURCE_DIR}/tests/sane-config")
endif()

# The one-page scan against the fake eSCL and WS-Scan devices on loopback and the
# scripted WIA device.
kavrin_add_test(scanner_one_page_tests
  SOURCES tests/one_page_scan_test.cpp
  LIBS kavrin_scanner kavrin_scanner_fakes kavrin_wsd_fakes kavrin_wia_fakes)

# Frames as a backend may send them, through the checks and the BMP conversion.
if(KAVRIN_FUZZ)
  add_executable(fuzz_sane_frame fuzz/fuzz_sane_frame.cpp src/wia/sane_frame.cpp)
  target_include_directories(fuzz_sane_frame PRIVATE include)
  target_link_libraries(fuzz_sane_frame PRIVATE kavrin_helper_link kavrin_common)
  target_link_options(fuzz_sane_frame PRIVATE -fsanitize=fuzzer)
endif()
