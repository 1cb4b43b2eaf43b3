# The job store and its commands: job folders with their metadata, page
# records, summaries, answer keys, and the text-export commands.

target_sources(kavrin_desktop PRIVATE
  src/jobs/durable_writes.cpp
  src/jobs/export_commands.cpp
  src/jobs/interrupted_changes.cpp
  src/jobs/job_commands.cpp
  src/jobs/job_files.cpp
  src/jobs/job_meta.cpp
  src/jobs/job_store.cpp
  src/jobs/job_summary.cpp
  src/jobs/page_record.cpp
)

kavrin_add_test(jobs_tests
  SOURCES
    tests/jobs/export_commands_test.cpp
    tests/jobs/job_commands_test.cpp
    tests/jobs/job_deletes_test.cpp
    tests/jobs/job_files_test.cpp
    tests/jobs/job_list_test.cpp
    tests/jobs/job_meta_test.cpp
    tests/jobs/job_store_test.cpp
    tests/jobs/page_record_test.cpp
  LIBS kavrin_desktop kavrin_test_support)

# Deletes and exports through the real program, started headless.
if(KAVRIN_TESTS AND KAVRIN_PROGRAM)
  kavrin_add_test(jobs_program_tests
    SOURCES tests/jobs/program_delete_test.cpp
    LIBS kavrin_desktop kavrin_test_support)
  add_dependencies(jobs_program_tests kavrin)
endif()
