# The vendor services: the API client (net/), the account session (account/)
# and the connection diagnosis, with the build settings that fix the vendor's
# address and trust, and the fake vendor service of the tests.
#
# A release build sets KAVRIN_VENDOR_API_BASE and KAVRIN_VENDOR_EXPECTED_ADDRESS
# and leaves KAVRIN_VENDOR_TEST_SERVICE off; nothing changes them at run time.
# The test configuration (scripts/build turns it on) points the address at the
# fake service on loopback, on a fixed port that tests bind inside a network
# namespace of their own, and makes both agents trust only the test CA that the
# tests create in the build folder when they start.

find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Boost 1.81 REQUIRED CONFIG)
find_package(Threads REQUIRED)

set(KAVRIN_VENDOR_API_BASE "https://api.kavrin-app.tellan.com" CACHE STRING "Base address of the vendor API (https, no trailing slash)")
set(KAVRIN_VENDOR_EXPECTED_ADDRESS "203.0.113.40" CACHE STRING "IPv4 address the vendor API's host name should resolve to")
option(KAVRIN_VENDOR_TEST_SERVICE "Point the vendor address and trust at the fake service of the tests" OFF)
set(KAVRIN_TEST_VENDOR_PORT 47443 CACHE STRING "Loopback port of the fake vendor service in the test configuration")
set(KAVRIN_SHIPPED_ROOTS_DIR "/usr/share/ca-certificates/mozilla" CACHE PATH "Folder of the root certificates (*.crt) shipped inside the program")

set(KAVRIN_TEST_VENDOR_DIR "${CMAKE_BINARY_DIR}/test-vendor")
if(KAVRIN_VENDOR_TEST_SERVICE)
  set(KAVRIN_VENDOR_API_BASE "https://127.0.0.1:${KAVRIN_TEST_VENDOR_PORT}")
  set(KAVRIN_VENDOR_EXPECTED_ADDRESS "127.0.0.1")
  set(vendor_trust_file "${KAVRIN_TEST_VENDOR_DIR}/ca.pem")
  message(STATUS "Vendor service: the tests' fake at ${KAVRIN_VENDOR_API_BASE}")
else()
  set(vendor_trust_file "")
  message(STATUS "Vendor service: ${KAVRIN_VENDOR_API_BASE}")
endif()

# The shipped root list, one string per certificate (each literal stays
# within the length every compiler must accept).
file(GLOB shipped_roots CONFIGURE_DEPENDS "${KAVRIN_SHIPPED_ROOTS_DIR}/*.crt")
if(NOT shipped_roots)
  message(FATAL_ERROR "No root certificates in ${KAVRIN_SHIPPED_ROOTS_DIR}: install ca-certificates (scripts/setup)")
endif()
list(SORT shipped_roots)
set(roots_source "// Made by desktop/vendor.cmake from ${KAVRIN_SHIPPED_ROOTS_DIR}.\n#include <string>\n#include \"net/shipped_roots.hpp\"\nnamespace kavrin::net {\nnamespace {\nconstexpr std::string_view kRoots[] = {\n")
foreach(root IN LISTS shipped_roots)
  file(READ "${root}" pem)
  string(APPEND roots_source "R\"kavrinroot(${pem})kavrinroot\",\n")
endforeach()
string(APPEND roots_source "};\n}  // namespace\nstd::string_view shipped_roots_pem() {\n    static const std::string all = [] {\n        std::string text;\n        for (auto root : kRoots) text += root;\n        return text;\n    }();\n    return all;\n}\n}  // namespace kavrin::net\n")
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/generated/shipped_roots.cpp" CONTENT "${roots_source}" @ONLY)

target_sources(kavrin_desktop PRIVATE
  src/account/account_session.cpp
  src/account/secret_box.cpp
  src/net/api_base.cpp
  src/net/api_client.cpp
  src/net/connection_report.cpp
  src/net/curl_agent.cpp
  src/net/proxy.cpp
  src/net/vendor_config.cpp
  "${CMAKE_CURRENT_BINARY_DIR}/generated/shipped_roots.cpp"
)
set_property(SOURCE src/net/api_base.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  "KAVRIN_VENDOR_API_BASE=\"${KAVRIN_VENDOR_API_BASE}\"")
set_property(SOURCE src/net/vendor_config.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  "KAVRIN_VENDOR_EXPECTED_ADDRESS=\"${KAVRIN_VENDOR_EXPECTED_ADDRESS}\""
  "KAVRIN_VENDOR_TRUST_FILE=\"${vendor_trust_file}\"")
# The agent shares its libcurl set-up with the scanners' HTTP client.
target_link_libraries(kavrin_desktop PUBLIC kavrin_scanner CURL::libcurl OpenSSL::Crypto)

if(KAVRIN_TESTS)
  # The fake vendor service (HTTPS with a test CA, CONNECT proxy) for this
  # subsystem's tests and the program's journeys.
  add_library(kavrin_vendor_fake STATIC
    tests/vendor_fake/fake_vendor.cpp
    tests/vendor_fake/form_signer.cpp
    tests/vendor_fake/test_ca.cpp
    tests/vendor_fake/vendor_fixture.cpp
  )
  target_include_directories(kavrin_vendor_fake PUBLIC tests/vendor_fake)
  target_link_libraries(kavrin_vendor_fake PUBLIC kavrin_common Boost::headers OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
endif()

kavrin_add_test(net_tests
  SOURCES
    tests/net/api_client_test.cpp
    tests/net/connection_report_test.cpp
    tests/net/curl_agent_test.cpp
    tests/net/proxy_test.cpp
  LIBS kavrin_desktop kavrin_vendor_fake kavrin_test_support)

kavrin_add_test(account_tests
  SOURCES
    tests/account/account_session_test.cpp
    tests/account/secret_box_test.cpp
  LIBS kavrin_desktop kavrin_vendor_fake kavrin_test_support)

# The page's journey against the real program of a test build and the fake
# vendor as a program, inside a network namespace of its own (so the fixed
# port is free, and nothing can leave the machine). The test CA is made once
# when the tests start.
if(KAVRIN_TESTS)
  add_executable(kavrin-fake-vendor tests/vendor_fake/fake_vendor_main.cpp)
  target_link_libraries(kavrin-fake-vendor PRIVATE kavrin_vendor_fake)
endif()
if(KAVRIN_PAGE_TESTS AND KAVRIN_VENDOR_TEST_SERVICE)
  add_test(NAME VendorTestCA.make COMMAND kavrin-fake-vendor --make-ca ${KAVRIN_TEST_VENDOR_DIR})
  set_tests_properties(VendorTestCA.make PROPERTIES FIXTURES_SETUP vendor_test_ca)
  add_test(NAME AccountPage.journey
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ui/tests/journeys/in-private-network ${KAVRIN_NODE} --test
            ${KAVRIN_UI_DIR}/tests/journeys/account.test.js)
  set_tests_properties(AccountPage.journey PROPERTIES
    FIXTURES_REQUIRED vendor_test_ca
    SKIP_RETURN_CODE 77
    TIMEOUT 300
    ENVIRONMENT "KAVRIN_PROGRAM=$<TARGET_FILE:kavrin>;KAVRIN_FAKE_VENDOR=$<TARGET_FILE:kavrin-fake-vendor>;KAVRIN_TEST_VENDOR_DIR=${KAVRIN_TEST_VENDOR_DIR};KAVRIN_TEST_VENDOR_PORT=${KAVRIN_TEST_VENDOR_PORT}")
elseif(KAVRIN_PAGE_TESTS)
  message(STATUS "The journeys against the fake vendor (account, form request, update) need "
                 "KAVRIN_VENDOR_TEST_SERVICE=ON (scripts/build sets it): left out")
endif()
