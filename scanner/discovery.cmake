# Scanner discovery: multicast DNS, the remembered hosts, the subnet sweep,
# WS-Discovery and local devices; adding a scanner by the host the user typed;
# the USB device list.
target_sources(kavrin_scanner PRIVATE
  src/ipv4_socket.cpp
  src/mdns.cpp
  src/discovery.cpp
  src/usb_devices.cpp
  src/usb_hwdb.cpp
)
# udev's hardware database tells which USB devices SANE drives.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KAVRIN_UDEV REQUIRED IMPORTED_TARGET libudev)
target_link_libraries(kavrin_scanner PUBLIC PkgConfig::KAVRIN_UDEV)

if(KAVRIN_FUZZ)
  add_executable(fuzz_mdns fuzz/fuzz_mdns.cpp)
  target_link_libraries(fuzz_mdns PRIVATE kavrin_scanner)
  target_link_options(fuzz_mdns PRIVATE -fsanitize=fuzzer)
  return()
endif()

kavrin_add_test(scanner_discovery_tests
  SOURCES tests/mdns_test.cpp tests/usb_devices_test.cpp
  LIBS kavrin_scanner kavrin_test_support)

# Discovery against fake devices, each case in a network namespace of its own.
kavrin_add_test(scanner_discovery_netns_tests
  SOURCES tests/discovery_netns_test.cpp
  LIBS kavrin_scanner kavrin_wsd_fakes kavrin_scanner_fakes kavrin_wia_fakes)
