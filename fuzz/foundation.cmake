# The option scanner on argument vectors built from the input, and owner
# specifications checked against their split worked out in the harness.
tessel_fuzz_target(fuzz_getopt ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_getopt.cc)
tessel_fuzz_target(fuzz_user_spec ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_user_spec.cc)
