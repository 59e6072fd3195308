# fnmatch against patterns of many stars that cannot match: the cost of the
# star search as the pattern and the string grow.
add_executable(fnmatch_bench ${CMAKE_CURRENT_SOURCE_DIR}/fnmatch_bench.cc)
target_link_libraries(fnmatch_bench PRIVATE tessel_objs project_warnings benchmark::benchmark)
