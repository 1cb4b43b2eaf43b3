# Updates: the check against the vendor's update endpoint, the download, the
# signature check against the build's update key and the start of the
# installer; the signing tool for releases and tests.
#
# A release build sets KAVRIN_UPDATE_PUBLIC_KEY (the base64 text that
# `kavrin-sign-update make-key` writes to update-key.pub). A test build
# (KAVRIN_VENDOR_TEST_SERVICE) reads the key instead from the key pair that the
# tests make in the build folder when they start; its secret half never
# leaves the build folder and no key is kept in the repository.

find_package(ZLIB REQUIRED)

set(KAVRIN_UPDATE_PUBLIC_KEY "" CACHE STRING "Update public key (base64 of the key file, 152 characters)")
if(KAVRIN_VENDOR_TEST_SERVICE)
  set(update_key_file "${KAVRIN_TEST_VENDOR_DIR}/update-key.pub")
  set(update_public_key "")
else()
  set(update_key_file "")
  set(update_public_key "${KAVRIN_UPDATE_PUBLIC_KEY}")
endif()

target_sources(kavrin_desktop PRIVATE
  src/update/installer_package.cpp
  src/update/program_updater.cpp
  src/update/release.cpp
  src/update/update_signature.cpp
  src/update/updater.cpp
  src/update/version.cpp
)
set_property(SOURCE src/update/program_updater.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  "KAVRIN_UPDATE_PUBLIC_KEY=\"${update_public_key}\""
  "KAVRIN_UPDATE_KEY_FILE=\"${update_key_file}\"")
target_link_libraries(kavrin_desktop PUBLIC ZLIB::ZLIB)

if(NOT KAVRIN_FUZZ)
  add_library(kavrin_update_signing STATIC tools/sign_update/update_signing.cpp)
  target_include_directories(kavrin_update_signing PUBLIC tools/sign_update)
  target_link_libraries(kavrin_update_signing PUBLIC kavrin_desktop)
  add_executable(kavrin-sign-update tools/sign_update/main.cpp)
  target_link_libraries(kavrin-sign-update PRIVATE kavrin_update_signing)
endif()

kavrin_add_test(update_tests
  SOURCES
    tests/update/installer_package_test.cpp
    tests/update/release_test.cpp
    tests/update/update_signature_test.cpp
    tests/update/updater_test.cpp
    tests/update/version_test.cpp
  LIBS kavrin_desktop kavrin_update_signing kavrin_vendor_fake kavrin_test_support)

if(KAVRIN_VENDOR_TEST_SERVICE AND KAVRIN_TESTS)
  add_test(NAME UpdateTestKey.make COMMAND kavrin-sign-update make-key ${KAVRIN_TEST_VENDOR_DIR})
  set_tests_properties(UpdateTestKey.make PROPERTIES FIXTURES_SETUP update_test_key)
endif()

# The fake vendor program offers updates signed with the tests' key; the
# page's update journey installs one and sees the program start again.
if(KAVRIN_TESTS)
  target_sources(kavrin-fake-vendor PRIVATE tests/vendor_fake/fake_updates.cpp)
  target_link_libraries(kavrin-fake-vendor PRIVATE kavrin_update_signing)
endif()
if(KAVRIN_PAGE_TESTS AND KAVRIN_VENDOR_TEST_SERVICE)
  add_test(NAME UpdatePage.journey
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ui/tests/journeys/in-private-network ${KAVRIN_NODE} --test
            ${KAVRIN_UI_DIR}/tests/journeys/update.test.js)
  set_tests_properties(UpdatePage.journey PROPERTIES
    FIXTURES_REQUIRED "vendor_test_ca;update_test_key"
    SKIP_RETURN_CODE 77
    TIMEOUT 300
    ENVIRONMENT "KAVRIN_PROGRAM=$<TARGET_FILE:kavrin>;KAVRIN_FAKE_VENDOR=$<TARGET_FILE:kavrin-fake-vendor>;KAVRIN_TEST_VENDOR_DIR=${KAVRIN_TEST_VENDOR_DIR};KAVRIN_TEST_VENDOR_PORT=${KAVRIN_TEST_VENDOR_PORT}")
endif()
