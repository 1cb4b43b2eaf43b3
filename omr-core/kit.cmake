# The synthetic sheet kit: forms, rendering, fills, degradations and truth for
# the mark-reading tests, with its own self-test.
if(KAVRIN_TESTS)
  add_library(kavrin_sheet_kit STATIC
    tests/kit/sheet_kit_templates.cpp
    tests/kit/sheet_kit_geometry.cpp
    tests/kit/sheet_kit_font.cpp
    tests/kit/sheet_kit_render.cpp
    tests/kit/sheet_kit_fill.cpp
    tests/kit/sheet_kit_degrade.cpp
    tests/kit/sheet_kit_measure.cpp
    tests/kit/sheet_kit_truth.cpp
    tests/kit/sheet_kit_cases.cpp
    tests/kit/placement_truth.cpp
  )
  target_include_directories(kavrin_sheet_kit PUBLIC tests/kit)
  target_link_libraries(kavrin_sheet_kit PUBLIC kavrin_omr kavrin_common)

  kavrin_add_test(sheet_kit_tests SOURCES tests/kit/kit_self_test.cpp LIBS kavrin_sheet_kit)

  # The program's own sheets from their printable drawing, printed, copied,
  # filled and scanned; the installed forms are the built-in package files.
  add_library(kavrin_own_sheet_kit STATIC tests/kit/own_sheet_kit.cpp tests/kit/school_copy.cpp
    tests/kit/varied_copy.cpp tests/kit/harsh_copy.cpp
    tests/kit/rough_scan_copy.cpp)
  target_link_libraries(kavrin_own_sheet_kit PUBLIC kavrin_sheet_kit PRIVATE kavrin_builtin_forms_tool)
  target_compile_definitions(kavrin_own_sheet_kit
    PRIVATE KAVRIN_FORMS_DATA_DIR="${PROJECT_SOURCE_DIR}/desktop/forms-data")

  kavrin_add_test(omr_own_sheet_tests SOURCES tests/own_sheets_test.cpp LIBS kavrin_omr kavrin_own_sheet_kit)
endif()
