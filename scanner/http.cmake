# The scanner library and its HTTP layer: the scanner protocols' policy of
# the program's HTTP client, the scanner records, the protocol interface and the
# texts every protocol shares. The protocol parts add their sources to this
# library in their own files.
add_library(kavrin_scanner STATIC
  src/http_client.cpp
  src/records.cpp
  src/decimal.cpp
  src/protocol.cpp
  src/scanner_texts.cpp
)
target_include_directories(kavrin_scanner PUBLIC include)
# libxml2 reads what eSCL devices send (escl_xml.cpp).
find_package(LibXml2 REQUIRED)
target_link_libraries(kavrin_scanner PUBLIC kavrin_common kavrin_http PRIVATE LibXml2::LibXml2)

if(KAVRIN_TESTS)
  # The fake peers of the scanner tests: a scripted HTTP server on loopback and
  # the eSCL device on top of it, which checks what it receives with libxml2.
  add_library(kavrin_scanner_fakes STATIC
    tests/fake_http_server.cpp
    tests/fake_escl_device.cpp
    tests/private_network.cpp
  )
  target_include_directories(kavrin_scanner_fakes PUBLIC tests)
  target_link_libraries(kavrin_scanner_fakes PUBLIC kavrin_scanner kavrin_test_support LibXml2::LibXml2 GTest::gtest)
endif()

kavrin_add_test(scanner_http_tests
  SOURCES tests/http_client_test.cpp tests/http_client_send_once_test.cpp
          tests/records_test.cpp tests/decimal_test.cpp
  LIBS kavrin_scanner kavrin_scanner_fakes)
