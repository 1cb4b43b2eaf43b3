# libFuzzer targets for the outside input the application reads: requests to
# the loopback server, the files of the data folder, signed form packages.
# Each target compiles the few sources it exercises. PDF object reading has
# none: clang 14 cannot compile qpdf 11's headers in C++20 with libstdc++ 12.
if(NOT KAVRIN_FUZZ)
  return()
endif()

function(kavrin_desktop_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} fuzz/${name}.cpp ${F_SOURCES})
  target_include_directories(${name} PRIVATE src)
  target_link_libraries(${name} PRIVATE ${F_LIBS} kavrin_common)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

kavrin_desktop_fuzz(fuzz_shell_requests
  SOURCES src/shell/request_rules.cpp src/shell/invoke_key.cpp src/shell/ipc_message.cpp src/shell/asset_access.cpp)
kavrin_desktop_fuzz(fuzz_data_files
  SOURCES src/jobs/job_meta.cpp src/jobs/job_files.cpp src/jobs/page_record.cpp
          src/scanner_settings/settings.cpp src/shell/port_memory.cpp
  LIBS kavrin_omr kavrin_scanner_protocols)
kavrin_desktop_fuzz(fuzz_signed_package
  SOURCES src/forms/signed_package.cpp src/forms/form_registry.cpp
  LIBS kavrin_omr)
kavrin_desktop_fuzz(fuzz_update_package
  SOURCES src/update/installer_package.cpp src/update/release.cpp src/update/update_signature.cpp
  LIBS ZLIB::ZLIB OpenSSL::Crypto)
