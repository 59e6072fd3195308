# get_date over a mixed set of texts, and posixtime.
add_executable(bench_dates ${CMAKE_CURRENT_SOURCE_DIR}/dates_bench.cc)
target_link_libraries(bench_dates PRIVATE tessel::tessel benchmark::benchmark project_warnings)
