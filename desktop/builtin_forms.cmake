# The form packages built into the program and the printable blank forms.
#
# forms-data/ holds the eight package files; they are embedded into the
# program at build time, in installation order. The generator that writes
# them (tools/builtin_forms) is built with the project but is not part of the
# program: run it after changing a form's tables or a printable sheet,
#   cmake --build <build folder> --target builtin_forms_data
# and commit the rewritten files.

# The printable sheets' layout and drawing, shared by the program and the
# generator (whose templates are read from the same layout).
add_library(kavrin_blank_forms STATIC
  src/forms/blank_form_layout.cpp
  src/forms/blank_form_drawing.cpp
  src/forms/blank_form_svg_elements.cpp
)
target_include_directories(kavrin_blank_forms PUBLIC src)
target_link_libraries(kavrin_blank_forms PUBLIC kavrin_common)

set(KAVRIN_BUILTIN_FORM_IDS
  optik-129 optik-840 ynt-lgs-01 3d-tyt aydin-tornel kavrin-160 kavrin-40 kavrin-20)
set(kavrin_forms_data_dir ${CMAKE_CURRENT_SOURCE_DIR}/forms-data)
set(kavrin_embed_script ${CMAKE_CURRENT_SOURCE_DIR}/tools/builtin_forms/embed_packages.cmake)
set(kavrin_embedded_packages ${CMAKE_CURRENT_BINARY_DIR}/generated/builtin_package_data.cpp)
list(TRANSFORM KAVRIN_BUILTIN_FORM_IDS PREPEND ${kavrin_forms_data_dir}/ OUTPUT_VARIABLE kavrin_forms_data_files)
list(TRANSFORM kavrin_forms_data_files APPEND .json)
list(JOIN KAVRIN_BUILTIN_FORM_IDS "," kavrin_form_id_list)

add_custom_command(
  OUTPUT ${kavrin_embedded_packages}
  COMMAND ${CMAKE_COMMAND} -DDATA_DIR=${kavrin_forms_data_dir} -DIDS=${kavrin_form_id_list}
          -DOUTPUT=${kavrin_embedded_packages} -P ${kavrin_embed_script}
  DEPENDS ${kavrin_forms_data_files} ${kavrin_embed_script}
  COMMENT "Embedding the built-in form packages"
  VERBATIM)

target_sources(kavrin_desktop PRIVATE
  src/forms/blank_form.cpp
  src/forms/builtin_packages.cpp
  ${kavrin_embedded_packages}
)
target_link_libraries(kavrin_desktop PUBLIC kavrin_blank_forms)

# The generator, and the pieces of it that the tests use as well.
add_library(kavrin_builtin_forms_tool STATIC
  tools/builtin_forms/own_forms.cpp
  tools/builtin_forms/package_build.cpp
  tools/builtin_forms/publisher_forms.cpp
  tools/builtin_forms/publisher_geometry.cpp
  tools/builtin_forms/svg_raster.cpp
)
target_include_directories(kavrin_builtin_forms_tool PUBLIC tools/builtin_forms)
target_link_libraries(kavrin_builtin_forms_tool PUBLIC kavrin_blank_forms kavrin_omr kavrin_common)

add_executable(builtin_forms_generator tools/builtin_forms/main.cpp)
target_link_libraries(builtin_forms_generator PRIVATE kavrin_builtin_forms_tool)

add_custom_target(builtin_forms_data
  COMMAND builtin_forms_generator ${kavrin_forms_data_dir}
  COMMENT "Writing the built-in form packages into forms-data"
  VERBATIM)

kavrin_add_test(builtin_forms_tests
  SOURCES
    tests/forms/builtin_packages_test.cpp
    tests/forms/builtin_export_test.cpp
    tests/forms/builtin_geometry_test.cpp
    tests/forms/builtin_data_test.cpp
    tests/forms/builtin_readback_test.cpp
    tests/forms/builtin_test_packages.cpp
  LIBS kavrin_desktop kavrin_builtin_forms_tool)

kavrin_add_test(blank_form_tests
  SOURCES
    tests/forms/blank_form_test.cpp
    tests/forms/blank_form_raster_test.cpp
    tests/forms/builtin_test_packages.cpp
  LIBS kavrin_desktop kavrin_builtin_forms_tool)
