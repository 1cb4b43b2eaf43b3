# Start-up recovery of scan folders left without a job file, and the scanner
# settings file with its commands.

target_sources(kavrin_desktop PRIVATE
  src/recovery/orphan_walk.cpp
  src/recovery/recovered_job.cpp
  src/recovery/recover_orphan_scans.cpp
  src/recovery/unrecorded_pages.cpp
)

kavrin_add_test(recovery_tests
  SOURCES
    tests/recovery/recovery_fixtures.cpp
    tests/recovery/recovered_job_test.cpp
    tests/recovery/orphan_walk_test.cpp
    tests/recovery/recover_orphan_scans_test.cpp
  LIBS kavrin_desktop kavrin_test_support)

# The settings remember scanners by their records, which the scanner library defines.
target_link_libraries(kavrin_desktop PUBLIC kavrin_scanner)
target_sources(kavrin_desktop PRIVATE
  src/scanner_settings/settings.cpp
  src/scanner_settings/settings_store.cpp
  src/scanner_settings/settings_commands.cpp
)
kavrin_add_test(scanner_settings_tests
  SOURCES
    tests/scanner_settings/settings_fixtures.cpp
    tests/scanner_settings/settings_file_test.cpp
    tests/scanner_settings/settings_store_test.cpp
  LIBS kavrin_desktop kavrin_test_support)
