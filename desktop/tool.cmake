# The template tool: blank-form analysis, template building, the trial read
# and the form package assembly, behind the six tpl_* commands.

target_sources(kavrin_desktop PRIVATE
  src/tool/blank_analysis.cpp
  src/tool/form_package_build.cpp
  src/tool/page_source.cpp
  src/tool/template_build.cpp
  src/tool/tool_files.cpp
  src/tool/tool_state.cpp
  src/tool/trial_read.cpp
)

kavrin_add_test(tool_tests
  SOURCES
    tests/tool/tool_test.cpp
  LIBS kavrin_session_test_support)

# Through the real program, started headless; the saved package is read back
# by the page-reading harness, and a blank form is scanned from a fake eSCL
# scanner on loopback.
if(KAVRIN_TESTS AND KAVRIN_PROGRAM)
  kavrin_add_test(tool_program_tests
    SOURCES
      tests/tool/program_tool_test.cpp
    LIBS kavrin_session_test_support kavrin_builtin_forms_tool kavrin_scanner_fakes)
  add_dependencies(tool_program_tests kavrin)
endif()

# The user's journey through the template tool in Chromium, against the real
# program (the page's own file dialogs, no window).
if(KAVRIN_PAGE_TESTS)
  add_test(NAME TemplateTool.journey COMMAND ${KAVRIN_NODE} --test ${KAVRIN_UI_DIR}/tests/journeys/template_tool.test.js)
  set_tests_properties(TemplateTool.journey PROPERTIES
    ENVIRONMENT "KAVRIN_PROGRAM=$<TARGET_FILE:kavrin>" TIMEOUT 300)
endif()
