# The scanner dialog's commands: finding scanners, adding one by address, a
# scanner's status and the USB device list.

target_sources(kavrin_desktop PRIVATE
  src/scanner_settings/scanner_commands.cpp
)

# Through the real program, started headless inside a network namespace of
# the test's with fake devices on loopback.
if(KAVRIN_TESTS AND KAVRIN_PROGRAM)
  kavrin_add_test(scanner_program_tests
    SOURCES
      tests/scanner_settings/program_scanner_test.cpp
    LIBS kavrin_session_test_support kavrin_scanner_fakes kavrin_wsd_fakes kavrin_wia_fakes)
  target_compile_definitions(scanner_program_tests PRIVATE
    KAVRIN_SANE_CONFIG="${PROJECT_SOURCE_DIR}/scanner/tests/sane-config")
  add_dependencies(scanner_program_tests kavrin)
endif()
