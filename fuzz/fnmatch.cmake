# fnmatch on arbitrary patterns, strings and flags; small inputs are checked
# against the plain recursive search of the unit tests.
add_executable(fuzz_fnmatch ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_fnmatch.cc
                            ${PROJECT_SOURCE_DIR}/tests/match/fnmatch_reference.cc)
target_include_directories(fuzz_fnmatch PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(fuzz_fnmatch PRIVATE tessel_objs project_warnings)
target_link_options(fuzz_fnmatch PRIVATE -fsanitize=fuzzer)
