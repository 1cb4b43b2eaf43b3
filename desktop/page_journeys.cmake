# The page's user journeys: Chromium driven by playwright-core against the
# real program, headless, on a fresh data folder, importing sheets that
# journey-sheets draws with the synthetic sheet kit.

if(TARGET kavrin AND TARGET kavrin_session_test_support AND KAVRIN_NODE)
  add_executable(journey-sheets tests/page/journey_sheets.cpp)
  target_link_libraries(journey-sheets PRIVATE kavrin_session_test_support)

  add_test(NAME ShellPage.journeys COMMAND ${KAVRIN_NODE} --test ${KAVRIN_UI_DIR}/tests/journeys/main_road.test.js)
  set_tests_properties(ShellPage.journeys PROPERTIES
    ENVIRONMENT "KAVRIN_PROGRAM=$<TARGET_FILE:kavrin>;KAVRIN_JOURNEY_SHEETS=$<TARGET_FILE:journey-sheets>"
    TIMEOUT 300)
endif()
