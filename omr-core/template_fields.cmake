# Template fields from a scanned blank form: the printed bubbles of the blank
# page and the fields built from the frames drawn around them.
target_sources(kavrin_omr PRIVATE
  src/printed_bubbles.cpp
  src/template_fields.cpp
  src/template_fields_rows.cpp
  src/template_fields_grid.cpp
  src/template_fields_baselines.cpp
  src/template_fields_json.cpp)

kavrin_add_test(omr_template_fields_tests
  SOURCES tests/template_fields_test.cpp tests/printed_bubbles_test.cpp
  LIBS kavrin_omr)

# Building templates from the kit's blank forms and reading its filled sheets with them.
kavrin_add_test(omr_template_fields_kit_tests
  SOURCES tests/template_fields_kit_test.cpp
  LIBS kavrin_omr kavrin_sheet_kit)
