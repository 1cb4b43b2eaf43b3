# The program side of the application shell: shared state, setup hook, command
# dispatcher with its runtime, and the application information.

find_package(Boost 1.81 REQUIRED CONFIG)  # Asio, header-only
find_package(Threads REQUIRED)

target_sources(kavrin_desktop PRIVATE
  src/app/app_info.cpp
  src/app/arg_reader.cpp
  src/app/blocking_pool.cpp
  src/app/call.cpp
  src/app/commands.cpp
  src/app/commands_app.cpp
  src/app/commands_jobs.cpp
  src/app/commands_scanner.cpp
  src/app/commands_sessions.cpp
  src/app/commands_tool.cpp
  src/app/commands_unavailable.cpp
  src/app/commands_vendor.cpp
  src/app/dispatcher.cpp
  src/app/one_page_scan.cpp
  src/app/path_checks.cpp
  src/app/program.cpp
  src/app/session_wiring.cpp
  src/app/setup.cpp
  src/app/state_slot.cpp
  src/app/thread_runtime.cpp
)
target_link_libraries(kavrin_desktop PUBLIC Boost::headers Threads::Threads)

kavrin_add_test(app_tests
  SOURCES
    tests/app/arg_reader_test.cpp
    tests/app/app_info_test.cpp
    tests/app/blocking_pool_test.cpp
    tests/app/dispatcher_test.cpp
    tests/app/setup_test.cpp
    tests/app/opened_job_reply_test.cpp
  LIBS kavrin_desktop kavrin_test_support)

# Hostile calls through the real program, started headless.
if(KAVRIN_TESTS AND KAVRIN_PROGRAM)
  kavrin_add_test(app_program_tests
    SOURCES
      tests/app/program_input_refusals_test.cpp
      tests/app/program_data_folder_test.cpp
      tests/app/program_memory_test.cpp
      tests/app/program_exit_codes_test.cpp
    LIBS kavrin_session_test_support)
  add_dependencies(app_program_tests kavrin)
endif()
