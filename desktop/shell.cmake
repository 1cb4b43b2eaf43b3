# The shell: the loopback server with the page socket, the window, the page
# services, the page itself (embedded at build time) and the program `kavrin`.

find_package(Boost 1.81 REQUIRED CONFIG)  # Asio and Beast, header-only
find_package(Threads REQUIRED)

# What needs neither GTK nor the page: everything the program's own code and
# the unit tests link.
target_sources(kavrin_desktop PRIVATE
  src/shell/invoke_key.cpp
  src/shell/request_rules.cpp
  src/shell/asset_access.cpp
  src/shell/ipc_message.cpp
  src/shell/page_files.cpp
  src/shell/main_executor.cpp
  src/shell/background_threads.cpp
  src/shell/hub.cpp
  src/shell/call_router.cpp
  src/shell/dialogs.cpp
  src/shell/page_dialogs.cpp
  src/shell/folder_listing.cpp
  src/shell/scripted_dialogs.cpp
  src/shell/opener_service.cpp
  src/shell/drop_staging.cpp
  src/shell/port_memory.cpp
  src/shell/server.cpp
  src/shell/server_routes.cpp
  src/shell/http_session.cpp
  src/shell/page_socket.cpp
  src/shell/app_context.cpp
  src/shell/application.cpp
  src/shell/launch.cpp
  src/shell/start_file.cpp
  src/platform/data_dir.cpp
  src/platform/link_opener.cpp
  src/platform/drop_paths.cpp
  src/platform/glob_pattern.cpp
  src/platform/app_icon.cpp
  src/platform/restart.cpp
  src/platform/data_folder_lock.cpp
)
target_link_libraries(kavrin_desktop PUBLIC Boost::headers Threads::Threads)

# Tests. The unit and server tests run in process; the process tests start
# `kavrin_stub` (the shell with a small test program in place of the real
# one) headless, under Xvfb, and with Chromium driven by playwright-core.
kavrin_add_test(shell_tests
  SOURCES
    tests/shell/invoke_key_test.cpp
    tests/shell/request_rules_test.cpp
    tests/shell/asset_access_test.cpp
    tests/shell/ipc_message_test.cpp
    tests/shell/dialogs_test.cpp
    tests/shell/drop_staging_test.cpp
    tests/shell/platform_test.cpp
    tests/shell/launch_test.cpp
    tests/shell/hub_router_test.cpp
    tests/shell/server_test.cpp
    tests/shell/shell_fixture.cpp
  LIBS kavrin_desktop kavrin_test_support)

# The page: our modules and style sheet, and the pinned npm modules that
# scripts/ui-deps installs into desktop/ui/node_modules.
set(KAVRIN_UI_DIR ${CMAKE_CURRENT_SOURCE_DIR}/ui)

# Everything below is the program and what tests it whole.
if(NOT KAVRIN_PROGRAM)
  return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(KAVRIN_WEBKIT IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
if(NOT KAVRIN_WEBKIT_FOUND)
  kavrin_missing("WebKitGTK 4.1 and GTK 3 (Debian packages libwebkit2gtk-4.1-dev, libgtk-3-dev)" "the program" KAVRIN_PROGRAM)
endif()

# The process entry's run and the Linux platform; only programs link it.
add_library(kavrin_entry STATIC
  src/platform/linux_platform.cpp
  src/platform/window_module.cpp
  src/shell/run.cpp
)
target_link_libraries(kavrin_entry PUBLIC kavrin_desktop ${CMAKE_DL_LIBS})
# The tests' hooks (dialogs answered from a script named in the environment)
# exist only in a test build; the program a user builds never reads them.
if(KAVRIN_TESTS)
  target_compile_definitions(kavrin_entry PRIVATE KAVRIN_TEST_HOOKS)
endif()

# The window itself: a module beside the program, loaded only when a window
# is shown (see src/platform/window_front_end.hpp). It takes the shell from
# the program that loads it, which exports its own symbols for it.
add_library(kavrin-window MODULE
  src/platform/window.cpp
  src/platform/gtk_dialogs.cpp
  src/platform/app_icon.cpp
  src/platform/drop_paths.cpp
  src/platform/glob_pattern.cpp
)
set_target_properties(kavrin-window PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_include_directories(kavrin-window PRIVATE $<TARGET_PROPERTY:kavrin_desktop,INCLUDE_DIRECTORIES>)
target_link_libraries(kavrin-window PRIVATE PkgConfig::KAVRIN_WEBKIT)
set(kavrin_window_map ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/window_module.map)
target_link_options(kavrin-window PRIVATE -Wl,--version-script=${kavrin_window_map})
set_property(TARGET kavrin-window APPEND PROPERTY LINK_DEPENDS ${kavrin_window_map})

# A program that can show the window: exports what the module takes from it,
# and brings the module along wherever it is built.
set(kavrin_program_exports ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/program_exports.list)
function(kavrin_window_program target)
  target_link_libraries(${target} PRIVATE kavrin_entry)
  target_link_options(${target} PRIVATE -Wl,--dynamic-list=${kavrin_program_exports})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${kavrin_program_exports})
  add_dependencies(${target} kavrin-window)
endfunction()

set(kavrin_vendor_modules
  "/assets/vendor/preact.js|${KAVRIN_UI_DIR}/node_modules/preact/dist/preact.mjs"
  "/assets/vendor/hooks.js|${KAVRIN_UI_DIR}/node_modules/preact/hooks/dist/hooks.mjs"
  "/assets/vendor/htm.js|${KAVRIN_UI_DIR}/node_modules/htm/dist/htm.mjs"
)
foreach(module IN LISTS kavrin_vendor_modules)
  string(REGEX REPLACE "^[^|]*\\|" "" module_file "${module}")
  if(NOT EXISTS "${module_file}")
    kavrin_missing("the page's npm packages preact and htm (${module_file}; run scripts/ui-deps --runtime, which needs npm)"
                   "the program" KAVRIN_PROGRAM)
  endif()
endforeach()

file(GLOB kavrin_page_sources CONFIGURE_DEPENDS ${KAVRIN_UI_DIR}/src/*.js ${KAVRIN_UI_DIR}/src/*.css)
list(SORT kavrin_page_sources)
set(manifest "/index.html|html|copy|${KAVRIN_UI_DIR}/index.html\n")
set(page_inputs ${KAVRIN_UI_DIR}/index.html)
foreach(source IN LISTS kavrin_page_sources)
  get_filename_component(name ${source} NAME)
  if(name MATCHES "\\.css$")
    set(type "css")
  else()
    set(type "js")
  endif()
  string(APPEND manifest "/assets/${name}|${type}|copy|${source}\n")
  list(APPEND page_inputs ${source})
endforeach()
foreach(module IN LISTS kavrin_vendor_modules)
  string(REPLACE "|" ";" module_parts "${module}")
  list(GET module_parts 0 served)
  list(GET module_parts 1 source)
  string(APPEND manifest "${served}|js|vendor|${source}\n")
  list(APPEND page_inputs ${source})
endforeach()

set(page_dir ${CMAKE_CURRENT_BINARY_DIR}/page)
file(MAKE_DIRECTORY ${page_dir})
file(GENERATE OUTPUT ${page_dir}/manifest.txt CONTENT "${manifest}")
add_custom_command(
  OUTPUT ${page_dir}/page_files_embedded.cpp
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${page_dir}/manifest.txt -DOUT=${page_dir}/page_files_embedded.cpp
          -DWORK=${page_dir} -P ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/embed_page.cmake
  DEPENDS ${page_inputs} ${page_dir}/manifest.txt ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/embed_page.cmake
  COMMENT "Embedding the page files"
  VERBATIM)
add_library(kavrin_page STATIC ${page_dir}/page_files_embedded.cpp)
target_link_libraries(kavrin_page PUBLIC kavrin_desktop)

add_executable(kavrin src/main.cpp)
# Its helper process comes with it wherever it is built.
add_dependencies(kavrin kavrin-helper)
kavrin_window_program(kavrin)
target_link_libraries(kavrin PRIVATE kavrin_page)

# `cmake --install`: the program, its desktop entry (whose StartupWMClass
# is the window's class, "kavrin") and its icon, where a desktop finds them.
include(GNUInstallDirs)
set(KAVRIN_INSTALLED_PROGRAM "${CMAKE_INSTALL_FULL_BINDIR}/kavrin")
configure_file(data/com.tellan.kavrin.desktop.in ${CMAKE_CURRENT_BINARY_DIR}/com.tellan.kavrin.desktop @ONLY)
install(TARGETS kavrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kavrin-window LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/com.tellan.kavrin.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/com.tellan.kavrin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

if(NOT KAVRIN_TESTS)
  return()
endif()

add_executable(kavrin_stub tests/shell/stub_main.cpp tests/shell/stub_program.cpp)
kavrin_window_program(kavrin_stub)
target_link_libraries(kavrin_stub PRIVATE kavrin_page)

kavrin_add_test(shell_process_tests
  SOURCES tests/shell/process_test.cpp tests/shell/shell_fixture.cpp
  LIBS kavrin_desktop kavrin_test_support)
target_compile_definitions(shell_process_tests PRIVATE KAVRIN_STUB="$<TARGET_FILE:kavrin_stub>"
  KAVRIN_PROGRAM="$<TARGET_FILE:kavrin>" KAVRIN_XVFB="${KAVRIN_XVFB}")
add_dependencies(shell_process_tests kavrin_stub kavrin)

# The page's tests: what they run (Node.js, with playwright-core driving
# Debian's Chromium) and the programs the journeys read their printouts and
# sheets with. Checked here, so that a missing one stops the configuration
# rather than a test.
if(KAVRIN_PAGE_TESTS)
  include(page_tests_needs.cmake)
  add_test(NAME ShellPage.unit COMMAND ${KAVRIN_NODE} --test ${KAVRIN_UI_DIR}/tests/unit)
  add_test(NAME ShellPage.browser COMMAND ${KAVRIN_NODE} --test ${KAVRIN_UI_DIR}/tests/browser)
  set_tests_properties(ShellPage.browser PROPERTIES
    ENVIRONMENT "KAVRIN_STUB=$<TARGET_FILE:kavrin_stub>" TIMEOUT 300)
endif()
