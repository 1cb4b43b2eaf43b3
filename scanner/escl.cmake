# The eSCL client: capabilities, status, scan jobs; pure decoders and a thin driver.
target_sources(kavrin_scanner PRIVATE
  src/escl_choice.cpp
  src/escl_decode.cpp
  src/escl_scan.cpp
  src/escl_settings.cpp
  src/escl_status.cpp
  src/escl_url.cpp
  src/escl_xml.cpp
)

kavrin_add_test(scanner_escl_tests
  SOURCES tests/escl_url_test.cpp tests/escl_decode_test.cpp tests/escl_xml_test.cpp
          tests/escl_choice_test.cpp tests/typed_address_test.cpp
          tests/escl_settings_test.cpp tests/escl_device_test.cpp tests/escl_scan_test.cpp
          tests/transport_failure_test.cpp
  LIBS kavrin_scanner kavrin_scanner_fakes)
