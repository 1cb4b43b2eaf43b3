# The vendor's Ed25519 public key for signed form packages: 44 characters of
# standard base64. With none set, every signed package is refused.
set(KAVRIN_FORMS_PUBLIC_KEY "" CACHE STRING "Vendor public key (base64, 32 bytes) that signed form packages are checked against")

# A test build (KAVRIN_VENDOR_TEST_SERVICE) carries a forms key of its own,
# made once when the build folder is first configured; its private half stays
# in the build folder, where the fake vendor service signs packages with it.
# A release build takes the key from KAVRIN_FORMS_PUBLIC_KEY.
set(KAVRIN_TEST_FORMS_KEY "${CMAKE_BINARY_DIR}/test-vendor/forms-key.pem")
if(KAVRIN_VENDOR_TEST_SERVICE)
  find_program(KAVRIN_OPENSSL openssl REQUIRED)
  if(NOT EXISTS "${KAVRIN_TEST_FORMS_KEY}")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/test-vendor")
    execute_process(
      COMMAND sh -c "umask 077 && exec \"$0\" genpkey -algorithm ed25519 -out \"$1\"" ${KAVRIN_OPENSSL} ${KAVRIN_TEST_FORMS_KEY}
      RESULT_VARIABLE key_made)
    if(NOT key_made EQUAL 0)
      message(FATAL_ERROR "The test build's forms key could not be made")
    endif()
  endif()
  # The last 32 bytes of the DER public key are the raw Ed25519 key.
  execute_process(
    COMMAND sh -c "\"$0\" pkey -in \"$1\" -pubout -outform DER | tail -c 32 | base64 -w 0" ${KAVRIN_OPENSSL} ${KAVRIN_TEST_FORMS_KEY}
    OUTPUT_VARIABLE forms_public_key
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE key_read)
  string(LENGTH "${forms_public_key}" key_length)
  if(NOT key_read EQUAL 0 OR NOT key_length EQUAL 44)
    message(FATAL_ERROR "The test build's forms key could not be read: ${KAVRIN_TEST_FORMS_KEY}")
  endif()
else()
  set(forms_public_key "${KAVRIN_FORMS_PUBLIC_KEY}")
endif()

target_sources(kavrin_desktop PRIVATE src/forms/signed_package.cpp)
if(forms_public_key)
  set_source_files_properties(src/forms/signed_package.cpp PROPERTIES
    COMPILE_DEFINITIONS "KAVRIN_FORMS_PUBLIC_KEY=\"${forms_public_key}\"")
endif()

kavrin_add_test(signed_forms_tests
  SOURCES tests/forms/signed_package_test.cpp
  LIBS kavrin_desktop kavrin_vendor_fake kavrin_test_support)
if(KAVRIN_VENDOR_TEST_SERVICE AND KAVRIN_TESTS)
  target_compile_definitions(signed_forms_tests PRIVATE KAVRIN_TEST_FORMS_KEY="${KAVRIN_TEST_FORMS_KEY}")
endif()
