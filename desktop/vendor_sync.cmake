# The background synchronisation of form packages (forms/form_sync,
# sync/) and the form requests (requests/), both vendor services.

target_sources(kavrin_desktop PRIVATE
  src/forms/form_sync.cpp
  src/sync/background_sync.cpp
  src/sync/sync_gate.cpp
)

kavrin_add_test(sync_tests
  SOURCES tests/sync/form_sync_test.cpp
  LIBS kavrin_desktop kavrin_vendor_fake kavrin_test_support)

target_sources(kavrin_desktop PRIVATE
  src/account/device_identity.cpp
  src/requests/form_requests.cpp
)

kavrin_add_test(form_request_tests
  SOURCES tests/requests/form_requests_test.cpp
  LIBS kavrin_session_test_support kavrin_vendor_fake kavrin_test_support)

# The form request dialog's journey, like the account's: the real program of a
# test build and the fake vendor as a program, in a network namespace of its own.
if(KAVRIN_PAGE_TESTS AND KAVRIN_VENDOR_TEST_SERVICE)
  add_test(NAME FormRequestPage.journey
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ui/tests/journeys/in-private-network ${KAVRIN_NODE} --test
            ${KAVRIN_UI_DIR}/tests/journeys/form_request.test.js)
  set_tests_properties(FormRequestPage.journey PROPERTIES
    FIXTURES_REQUIRED vendor_test_ca
    SKIP_RETURN_CODE 77
    TIMEOUT 300
    ENVIRONMENT "KAVRIN_PROGRAM=$<TARGET_FILE:kavrin>;KAVRIN_FAKE_VENDOR=$<TARGET_FILE:kavrin-fake-vendor>;KAVRIN_TEST_VENDOR_DIR=${KAVRIN_TEST_VENDOR_DIR};KAVRIN_TEST_VENDOR_PORT=${KAVRIN_TEST_VENDOR_PORT};KAVRIN_TEST_FORMS_KEY=${KAVRIN_TEST_FORMS_KEY}")
endif()
