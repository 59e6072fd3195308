# Mode expressions compiled, applied and released, against the rules restated
# in the harness.
tessel_fuzz_target(fuzz_mode ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_mode.cc)
