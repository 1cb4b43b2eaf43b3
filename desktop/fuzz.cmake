# libFuzzer targets for the outside input the application reads: requests to
# the loopback server, the files of the data folder, signed form packages,
# PDF files. Each target compiles the few sources it exercises.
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

# qpdf 11.3's JSON.hh (Debian 12) defaults a destructor of a class nested in
# the then incomplete class JSON, which clang rejects in C++20 with
# libstdc++ 12's constexpr std::vector. The PDF target compiles against a
# copy in the build folder whose destructor has an empty body instead (the
# same destructor, defined where JSON is complete); a qpdf without the
# defect is used as installed.
function(kavrin_qpdf_cxx20_include_dir out)
  find_file(KAVRIN_QPDF_JSON_HEADER qpdf/JSON.hh HINTS ${KAVRIN_PDF_INCLUDE_DIRS} REQUIRED)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KAVRIN_QPDF_JSON_HEADER})
  file(READ ${KAVRIN_QPDF_JSON_HEADER} header)
  set(defect "virtual ~JSON_array() = default;")
  string(FIND "${header}" "${defect}" at)
  if(at EQUAL -1)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "${defect}" "virtual ~JSON_array() {}" header "${header}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/qpdf-cxx20)
  file(WRITE ${dir}/JSON.hh.new "${header}")
  configure_file(${dir}/JSON.hh.new ${dir}/qpdf/JSON.hh COPYONLY)
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

kavrin_qpdf_cxx20_include_dir(qpdf_cxx20_include)
kavrin_desktop_fuzz(fuzz_pdf_page
  SOURCES src/pdf/pdf_source.cpp src/pdf/pdf_objects.cpp src/pdf/pdf_page.cpp src/pdf/embedded_jpeg.cpp
          src/pdf/blank_page.cpp src/pdf/pdf_file.cpp src/pdf/pdf_renderer.cpp
  LIBS PkgConfig::KAVRIN_PDF kavrin_helper_link)
target_include_directories(fuzz_pdf_page BEFORE PRIVATE ${qpdf_cxx20_include})
