# What the build fixes about the vendor's service: its address and trust, the
# key that signed form packages are checked against and the key of updates.
#
# A release build sets KAVRIN_VENDOR_API_BASE and KAVRIN_VENDOR_EXPECTED_ADDRESS
# and leaves KAVRIN_VENDOR_TEST_SERVICE off; nothing changes them at run time.
# The test configuration (scripts/build turns it on) points the address at the
# fake service on loopback, on a fixed port that tests bind inside a network
# namespace of their own, and makes both agents trust only the test CA that the
# tests create in the build folder when they start.
set(KAVRIN_VENDOR_API_BASE "https://api.kavrin-app.tellan.com" CACHE STRING "Base address of the vendor API (https, no trailing slash)")
set(KAVRIN_VENDOR_EXPECTED_ADDRESS "203.0.113.40" CACHE STRING "IPv4 address the vendor API's host name should resolve to")
option(KAVRIN_VENDOR_TEST_SERVICE "Point the vendor address and trust at the fake service of the tests" OFF)
set(KAVRIN_TEST_VENDOR_PORT 47443 CACHE STRING "Loopback port of the fake vendor service in the test configuration")
set(KAVRIN_SHIPPED_ROOTS_DIR "/usr/share/ca-certificates/mozilla" CACHE PATH "Folder of the root certificates (*.crt) shipped inside the program")

set(KAVRIN_TEST_VENDOR_DIR "${CMAKE_BINARY_DIR}/test-vendor")
if(KAVRIN_VENDOR_TEST_SERVICE)
  set(KAVRIN_VENDOR_API_BASE "https://127.0.0.1:${KAVRIN_TEST_VENDOR_PORT}")
  set(KAVRIN_VENDOR_EXPECTED_ADDRESS "127.0.0.1")
  set(kavrin_vendor_trust_file "${KAVRIN_TEST_VENDOR_DIR}/ca.pem")
  message(STATUS "Vendor service: the tests' fake at ${KAVRIN_VENDOR_API_BASE}")
else()
  set(kavrin_vendor_trust_file "")
  message(STATUS "Vendor service: ${KAVRIN_VENDOR_API_BASE}")
endif()

# The vendor's Ed25519 public key for signed form packages: 44 characters of
# standard base64. With none set, every signed package is refused.
set(KAVRIN_FORMS_PUBLIC_KEY "" CACHE STRING "Vendor public key (base64, 32 bytes) that signed form packages are checked against")

# A test build (KAVRIN_VENDOR_TEST_SERVICE) carries a forms key of its own,
# made once when the build folder is first configured; its private half stays
# in the build folder, where the fake vendor service signs packages with it.
# A release build takes the key from KAVRIN_FORMS_PUBLIC_KEY.
set(KAVRIN_TEST_FORMS_KEY "${KAVRIN_TEST_VENDOR_DIR}/forms-key.pem")
if(KAVRIN_VENDOR_TEST_SERVICE)
  find_program(KAVRIN_OPENSSL openssl REQUIRED)
  if(NOT EXISTS "${KAVRIN_TEST_FORMS_KEY}")
    file(MAKE_DIRECTORY "${KAVRIN_TEST_VENDOR_DIR}")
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
    OUTPUT_VARIABLE kavrin_forms_key
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE key_read)
  string(LENGTH "${kavrin_forms_key}" key_length)
  if(NOT key_read EQUAL 0 OR NOT key_length EQUAL 44)
    message(FATAL_ERROR "The test build's forms key could not be read: ${KAVRIN_TEST_FORMS_KEY}")
  endif()
else()
  set(kavrin_forms_key "${KAVRIN_FORMS_PUBLIC_KEY}")
endif()

# Updates: a release build sets KAVRIN_UPDATE_PUBLIC_KEY (the base64 text that
# `kavrin-sign-update make-key` writes to update-key.pub). A test build
# (KAVRIN_VENDOR_TEST_SERVICE) reads the key instead from the key pair that the
# tests make in the build folder when they start; its secret half never
# leaves the build folder and no key is kept in the repository.
set(KAVRIN_UPDATE_PUBLIC_KEY "" CACHE STRING "Update public key (base64 of the key file, 152 characters)")
if(KAVRIN_VENDOR_TEST_SERVICE)
  set(kavrin_update_key_file "${KAVRIN_TEST_VENDOR_DIR}/update-key.pub")
  set(kavrin_update_key "")
else()
  set(kavrin_update_key_file "")
  set(kavrin_update_key "${KAVRIN_UPDATE_PUBLIC_KEY}")
endif()
