# The evaluation's journeys: Chromium driven by playwright-core against the
# real program, headless, on a fresh data folder, importing the sheets that
# evaluation-sheets draws with the synthetic sheet kit together with their
# truth; the printouts are checked with poppler's tools.

if(KAVRIN_PAGE_TESTS)
  add_executable(evaluation-sheets tests/page/evaluation_sheets.cpp)
  target_link_libraries(evaluation-sheets PRIVATE kavrin_session_test_support)

  add_test(NAME ShellPage.evaluation COMMAND ${KAVRIN_NODE} --test ${KAVRIN_UI_DIR}/tests/evaluation)
  set_tests_properties(ShellPage.evaluation PROPERTIES
    ENVIRONMENT "KAVRIN_PROGRAM=$<TARGET_FILE:kavrin>;KAVRIN_EVALUATION_SHEETS=$<TARGET_FILE:evaluation-sheets>"
    TIMEOUT 300)
endif()
