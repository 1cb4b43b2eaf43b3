# The scanner dialog's commands: finding scanners, adding one by address, a
# scanner's status and the USB device list.

target_sources(kavrin_desktop PRIVATE
  src/scanner_settings/scanner_commands.cpp
)

# Through the real program, started headless inside a network namespace of
# the test's with fake devices on loopback.
if(TARGET kavrin_session_test_support AND TARGET kavrin_scanner_fakes AND TARGET kavrin_wsd_fakes
   AND TARGET kavrin_wia_fakes AND TARGET kavrin)
  kavrin_add_test(scanner_program_tests
    SOURCES
      tests/scanner_settings/program_scanner_test.cpp
      tests/sessions/running_program.cpp
      tests/sessions/program_job_test.cpp
      tests/shell/child_process.cpp
      tests/shell/test_client.cpp
    LIBS kavrin_session_test_support kavrin_scanner_fakes kavrin_wsd_fakes kavrin_wia_fakes)
  target_include_directories(scanner_program_tests PRIVATE tests/shell)
  target_compile_definitions(scanner_program_tests PRIVATE KAVRIN_PROGRAM="$<TARGET_FILE:kavrin>"
    KAVRIN_SANE_CONFIG="${PROJECT_SOURCE_DIR}/scanner/tests/sane-config")
  add_dependencies(scanner_program_tests kavrin)
endif()
