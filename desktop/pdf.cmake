# PDF pages: qpdf reads the objects of a PDF file (pages, resources, embedded
# scans, encryption); the pages that must be drawn are rendered by poppler in
# the helper program (helper/), never in the program.

find_package(PkgConfig REQUIRED)
pkg_check_modules(KAVRIN_PDF REQUIRED IMPORTED_TARGET libqpdf)
# qpdf's headers warn unless told which PointerHolder stage the code is at;
# ours uses std::shared_ptr only.
set_property(TARGET PkgConfig::KAVRIN_PDF APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS POINTERHOLDER_TRANSITION=4)

target_sources(kavrin_desktop PRIVATE
  src/pdf/blank_page.cpp
  src/pdf/embedded_jpeg.cpp
  src/pdf/pdf_file.cpp
  src/pdf/pdf_objects.cpp
  src/pdf/pdf_page.cpp
  src/pdf/pdf_source.cpp
  src/pdf/pdf_renderer.cpp
)
target_link_libraries(kavrin_desktop PRIVATE PkgConfig::KAVRIN_PDF kavrin_helper_link)

kavrin_add_test(pdf_tests
  SOURCES
    tests/pdf/test_pdf.cpp
    tests/pdf/jpeg_layout.cpp
    tests/pdf/blank_page_test.cpp
    tests/pdf/embedded_jpeg_test.cpp
    tests/pdf/pdf_objects_test.cpp
    tests/pdf/pdf_open_test.cpp
    tests/pdf/pdf_page_test.cpp
    tests/pdf/pdf_limits_test.cpp
  LIBS kavrin_desktop kavrin_test_support PkgConfig::KAVRIN_PDF)
