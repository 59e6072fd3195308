# xstrtol and xstrtoul on arbitrary texts, bases and suffix lists.
tessel_fuzz_target(fuzz_numbers ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_numbers.cc)
