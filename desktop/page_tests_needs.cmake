# What the page's tests and journeys need, found once: Node.js new enough for
# the pinned playwright-core, playwright-core itself and the accessibility
# checker (axe-core with its Playwright binding), Debian's Chromium (never
# a downloaded browser), and poppler's programs that the journeys read the
# printouts with. Each missing one stops the configuration.
set(kavrin_page_tests "the page tests")

kavrin_require_program(KAVRIN_NODE node "nodejs, version 20 or newer" "${kavrin_page_tests}" KAVRIN_PAGE_TESTS)
# The lowest major version the pinned playwright-core declares ("node": ">=20").
set(kavrin_node_major_needed 20)
execute_process(COMMAND ${KAVRIN_NODE} --version OUTPUT_VARIABLE node_version OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "^v([0-9]+)" node_major_match "${node_version}")
if(NOT node_major_match OR CMAKE_MATCH_1 LESS kavrin_node_major_needed)
  kavrin_missing("Node.js ${kavrin_node_major_needed} or newer (found ${KAVRIN_NODE} ${node_version})"
                 "${kavrin_page_tests}" KAVRIN_PAGE_TESTS)
endif()

foreach(package playwright-core axe-core @axe-core/playwright)
  if(NOT EXISTS "${KAVRIN_UI_DIR}/node_modules/${package}/package.json")
    kavrin_missing("the npm package ${package} in desktop/ui/node_modules (run scripts/ui-deps)"
                   "${kavrin_page_tests}" KAVRIN_PAGE_TESTS)
  endif()
endforeach()

# The browser harness drives exactly this one (desktop/ui/tests/browser/harness.js).
set(kavrin_chromium /usr/bin/chromium)
if(NOT EXISTS "${kavrin_chromium}")
  kavrin_missing("Chromium at ${kavrin_chromium} (Debian package chromium)" "${kavrin_page_tests}" KAVRIN_PAGE_TESTS)
endif()

kavrin_require_program(KAVRIN_PDFTOPPM pdftoppm poppler-utils "${kavrin_page_tests}" KAVRIN_PAGE_TESTS)
kavrin_require_program(KAVRIN_PDFINFO pdfinfo poppler-utils "${kavrin_page_tests}" KAVRIN_PAGE_TESTS)
