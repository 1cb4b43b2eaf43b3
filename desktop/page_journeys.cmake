# The page's user journeys: Chromium driven by playwright-core against the
# real program, headless, on a fresh data folder, importing sheets that
# journey-sheets draws with the synthetic sheet kit.
if(NOT KAVRIN_PAGE_TESTS)
  return()
endif()

add_executable(journey-sheets tests/page/journey_sheets.cpp)
target_link_libraries(journey-sheets PRIVATE kavrin_session_test_support)

add_test(NAME ShellPage.journeys COMMAND ${KAVRIN_NODE} --test ${KAVRIN_UI_DIR}/tests/journeys/main_road.test.js)
set_tests_properties(ShellPage.journeys PROPERTIES
  ENVIRONMENT "KAVRIN_PROGRAM=$<TARGET_FILE:kavrin>;KAVRIN_JOURNEY_SHEETS=$<TARGET_FILE:journey-sheets>"
  TIMEOUT 300)

# Scanning from a fake eSCL scanner: the program, the scanner and Chromium in
# a network namespace of the test's own, where the scanner listens on port 80.
add_executable(fake-escl-scanner tests/page/fake_scanner_main.cpp)
target_link_libraries(fake-escl-scanner PRIVATE kavrin_session_test_support kavrin_scanner_fakes)

add_test(NAME ShellPage.scanner_journeys
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ui/tests/journeys/in-private-network ${KAVRIN_NODE} --test
          ${KAVRIN_UI_DIR}/tests/journeys/scanner.test.js)
set_tests_properties(ShellPage.scanner_journeys PROPERTIES
  ENVIRONMENT "KAVRIN_PROGRAM=$<TARGET_FILE:kavrin>;KAVRIN_FAKE_SCANNER=$<TARGET_FILE:fake-escl-scanner>"
  SKIP_RETURN_CODE 77 TIMEOUT 300)

# Scanning from a local scanner: SANE's virtual test device, chosen through
# the page's scanner dialog, in a network namespace of the test's own (the
# dialog's search also asks the network).
add_test(NAME ShellPage.local_scanner_journey
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ui/tests/journeys/in-private-network ${KAVRIN_NODE} --test
          ${KAVRIN_UI_DIR}/tests/journeys/local_scanner.test.js)
set_tests_properties(ShellPage.local_scanner_journey PROPERTIES
  ENVIRONMENT "KAVRIN_PROGRAM=$<TARGET_FILE:kavrin>;KAVRIN_SANE_CONFIG=${PROJECT_SOURCE_DIR}/scanner/tests/sane-config"
  SKIP_RETURN_CODE 77 TIMEOUT 300)

# A teacher's day on a laptop screen: the first start without any scanner,
# crops, the keyboard alone, the layout at 1366 x 768, a refused scan and the
# accessibility checks of every screen and dialog, in a network namespace
# with nothing on it (the scanner search must find nothing).
add_test(NAME ShellPage.everyday_journey
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ui/tests/journeys/in-private-network ${KAVRIN_NODE} --test
          ${KAVRIN_UI_DIR}/tests/journeys/everyday.test.js)
set_tests_properties(ShellPage.everyday_journey PROPERTIES
  ENVIRONMENT "KAVRIN_PROGRAM=$<TARGET_FILE:kavrin>;KAVRIN_JOURNEY_SHEETS=$<TARGET_FILE:journey-sheets>"
  SKIP_RETURN_CODE 77 TIMEOUT 600)
