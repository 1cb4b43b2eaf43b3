# The vendor's Ed25519 public key for signed form packages: 44 characters of
# standard base64. With none set, every signed package is refused.
set(KAVRIN_FORMS_PUBLIC_KEY "" CACHE STRING "Vendor public key (base64, 32 bytes) that signed form packages are checked against")

target_sources(kavrin_desktop PRIVATE src/forms/signed_package.cpp)
if(KAVRIN_FORMS_PUBLIC_KEY)
  set_source_files_properties(src/forms/signed_package.cpp PROPERTIES
    COMPILE_DEFINITIONS "KAVRIN_FORMS_PUBLIC_KEY=\"${KAVRIN_FORMS_PUBLIC_KEY}\"")
endif()

kavrin_add_test(signed_forms_tests
  SOURCES tests/forms/signed_package_test.cpp
  LIBS kavrin_desktop)
