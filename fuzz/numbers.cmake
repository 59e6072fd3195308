# xstrtol and xstrtoul on arbitrary texts, bases and suffix lists.
add_executable(fuzz_numbers ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_numbers.cc)
target_link_libraries(fuzz_numbers PRIVATE tessel_objs project_warnings)
target_link_options(fuzz_numbers PRIVATE -fsanitize=fuzzer)
