# Scan and import sessions: session control, the page pipeline with the page
# reading, and the import of image and PDF files.

target_sources(kavrin_desktop PRIVATE
  src/sessions/finish_session.cpp
  src/sessions/import_texts.cpp
  src/sessions/import_worker.cpp
  src/sessions/input_file.cpp
  src/sessions/page_pipeline.cpp
  src/sessions/path_names.cpp
  src/sessions/page_reading.cpp
  src/sessions/scan_session.cpp
  src/sessions/session_start.cpp
)

if(KAVRIN_TESTS)
  find_package(PNG REQUIRED)
  # Sheets of the built-in forms as image and PDF files (the PDF writer is the
  # PDF tests' own), a recording application handle and the shared state.
  add_library(kavrin_session_test_support STATIC
    tests/sessions/sheet_files.cpp
    tests/sessions/session_fixture.cpp
    tests/pdf/test_pdf.cpp
  )
  target_include_directories(kavrin_session_test_support PUBLIC tests/sessions tests/pdf)
  target_link_libraries(kavrin_session_test_support
    PUBLIC kavrin_desktop kavrin_sheet_kit kavrin_test_support PkgConfig::KAVRIN_PDF PRIVATE PNG::PNG)

  kavrin_add_test(sessions_tests
    SOURCES
      tests/sessions/finish_session_test.cpp
      tests/sessions/import_session_test.cpp
      tests/sessions/import_texts_test.cpp
      tests/sessions/input_file_test.cpp
      tests/sessions/page_pipeline_test.cpp
      tests/sessions/path_names_test.cpp
      tests/sessions/page_reading_test.cpp
    LIBS kavrin_session_test_support)
endif()

# The sessions through the real program, started headless.
if(KAVRIN_TESTS AND KAVRIN_PROGRAM)
  kavrin_add_test(sessions_program_tests
    SOURCES
      tests/sessions/program_import_test.cpp
      tests/sessions/program_crash_test.cpp
      tests/sessions/program_pdf_limits_test.cpp
    LIBS kavrin_session_test_support)
  add_dependencies(sessions_program_tests kavrin)
endif()
