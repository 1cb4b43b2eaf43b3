# The background synchronisation of form packages (forms/form_sync,
# sync/) and the form requests (requests/), both vendor services.

target_sources(kavrin_desktop PRIVATE
  src/forms/form_sync.cpp
  src/sync/background_sync.cpp
  src/sync/sync_gate.cpp
)

kavrin_add_test(sync_tests
  SOURCES tests/sync/form_sync_test.cpp
  LIBS kavrin_desktop kavrin_vendor_fake kavrin_test_files)
if(TARGET sync_tests)
  target_include_directories(sync_tests PRIVATE tests)
endif()

target_sources(kavrin_desktop PRIVATE
  src/account/device_identity.cpp
  src/requests/form_requests.cpp
)

if(TARGET kavrin_session_test_support)
  kavrin_add_test(form_request_tests
    SOURCES tests/requests/form_requests_test.cpp
    LIBS kavrin_session_test_support kavrin_vendor_fake kavrin_test_files)
endif()
