# The program's one HTTP client (libcurl), in a library of its own so that
# only the parts that speak HTTP link libcurl.
find_package(CURL REQUIRED)

add_library(kavrin_http STATIC src/http_client.cpp)
target_include_directories(kavrin_http PUBLIC include)
target_link_libraries(kavrin_http PUBLIC kavrin_common CURL::libcurl)

kavrin_add_test(http_client_tests
  SOURCES tests/http_client_test.cpp
  LIBS kavrin_http kavrin_test_support)
