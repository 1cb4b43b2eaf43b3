# The scan worker: a scan session's thread, which takes the pages of an eSCL
# or WS-Scan job or a local scanner's transfer into the session's job, and the start of a scan session.

target_sources(kavrin_desktop PRIVATE
  src/sessions/scan_start.cpp
  src/sessions/scan_worker.cpp
)

if(KAVRIN_TESTS)
  # The worker against the fake eSCL and WS-Scan devices on loopback, its
  # waits on a test clock.
  kavrin_add_test(scan_worker_tests
    SOURCES tests/sessions/scan_worker_test.cpp
    LIBS kavrin_session_test_support kavrin_scanner_fakes kavrin_wsd_fakes kavrin_wia_fakes)
  target_compile_definitions(scan_worker_tests PRIVATE
    KAVRIN_SANE_CONFIG="${PROJECT_SOURCE_DIR}/scanner/tests/sane-config")
endif()

# Scan sessions through the real program, started headless, scanning from the
# fake devices on loopback.
if(KAVRIN_TESTS AND KAVRIN_PROGRAM)
  kavrin_add_test(scan_program_tests
    SOURCES
      tests/sessions/program_scan_test.cpp
    LIBS kavrin_session_test_support kavrin_scanner_fakes kavrin_wsd_fakes kavrin_wia_fakes)
  target_compile_definitions(scan_program_tests PRIVATE
    KAVRIN_SANE_CONFIG="${PROJECT_SOURCE_DIR}/scanner/tests/sane-config")
  add_dependencies(scan_program_tests kavrin)
endif()
