# get_date over a mixed set of texts, and posixtime.
add_executable(bench_dates ${CMAKE_CURRENT_SOURCE_DIR}/dates_bench.cc)
target_link_libraries(bench_dates PRIVATE tessel::tessel benchmark::benchmark project_warnings)
# Local-time conversion by the C library and by the zone table, and get_date
# on mail and ISO texts; reaches the library's internals.
add_executable(zone_table_bench ${CMAKE_CURRENT_SOURCE_DIR}/zone_table_bench.cc)
target_link_libraries(zone_table_bench PRIVATE tessel_objs project_warnings benchmark::benchmark)
