# fnmatch on arbitrary patterns, strings and flags; small inputs are checked
# against the plain recursive search of the unit tests.
tessel_fuzz_target(fuzz_fnmatch ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_fnmatch.cc
                                ${PROJECT_SOURCE_DIR}/tests/match/fnmatch_reference.cc)
target_include_directories(fuzz_fnmatch_harness PRIVATE ${PROJECT_SOURCE_DIR})
