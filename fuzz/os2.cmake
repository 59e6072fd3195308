# Attribute lists written to a temporary file and read back.
tessel_fuzz_target(fuzz_eas ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_eas.cc)
