# WS-Discovery and SOAP messaging, WS-Scan device information and status, and
# WS-Scan jobs: pure decoders and decisions with thin drivers around them.
target_sources(kavrin_scanner PRIVATE
  src/soap_xml.cpp
  src/soap.cpp
  src/soap_post.cpp
  src/wsd_probe.cpp
  src/wsd_probe_socket.cpp
  src/ws_scan_url.cpp
  src/ws_scan_device.cpp
  src/ws_scan_device_ops.cpp
  src/ws_scan_request.cpp
  src/ws_scan_decide.cpp
  src/ws_scan_image.cpp
  src/ws_scan_job.cpp
  src/host_probe.cpp
  src/typed_address.cpp
)

if(NOT KAVRIN_TESTS)
  return()
endif()

find_package(Boost 1.81 REQUIRED CONFIG)  # Asio and Beast for the fake device
find_package(Threads REQUIRED)

# The fake WS-Scan device (HTTP on loopback) and the WS-Discovery responder
# (UDP, only inside a network namespace of the test); both check what they
# receive with libxml2.
add_library(kavrin_wsd_fakes STATIC
  tests/fake_ws_scan_device.cpp
  tests/wsd_responder.cpp
  tests/udp_responder.cpp
)
target_include_directories(kavrin_wsd_fakes PUBLIC tests)
target_link_libraries(kavrin_wsd_fakes PUBLIC kavrin_scanner LibXml2::LibXml2 Boost::headers
                      Threads::Threads)

kavrin_add_test(scanner_wsd_tests
  SOURCES tests/soap_xml_test.cpp tests/soap_test.cpp tests/wsd_probe_test.cpp
          tests/ws_scan_url_test.cpp tests/ws_scan_device_test.cpp tests/ws_scan_request_test.cpp
          tests/ws_scan_decide_test.cpp tests/ws_scan_image_test.cpp
  LIBS kavrin_scanner kavrin_wsd_fakes)

# Against the fake device on loopback: posting, device information, status, jobs.
kavrin_add_test(scanner_wsd_device_tests
  SOURCES tests/soap_post_test.cpp tests/ws_scan_device_ops_test.cpp tests/ws_scan_job_test.cpp
          tests/silent_scanner_test.cpp
  LIBS kavrin_scanner kavrin_wsd_fakes kavrin_scanner_fakes)

# The multicast probe, each case in a child process inside a network namespace
# of its own with only loopback up.
kavrin_add_test(scanner_wsd_probe_netns_tests
  SOURCES tests/wsd_probe_netns_test.cpp tests/host_probe_netns_test.cpp
  LIBS kavrin_scanner kavrin_wsd_fakes kavrin_scanner_fakes)
