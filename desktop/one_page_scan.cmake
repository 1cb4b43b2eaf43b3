# The one-page scan of the commands that need a single sheet (template tool,
# form requests).
target_sources(kavrin_desktop PRIVATE src/tool/one_page_scan.cpp)
target_link_libraries(kavrin_desktop PUBLIC kavrin_scanner)
