# get_date and posixtime on arbitrary bytes: every input gives a value or -1;
# get_date with its fast path against the grammar alone; and get_date64
# against get_date.
foreach(target fuzz_get_date fuzz_posixtime fuzz_date_fast_path fuzz_get_date64)
  tessel_fuzz_target(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${target}.cc
                               ${CMAKE_CURRENT_SOURCE_DIR}/dates_fuzz_zone.cc)
endforeach()
# The zone table against localtime_r, for TZ texts and zone files, and for
# arbitrary zone-file bytes.
tessel_fuzz_target(fuzz_zone_table ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_zone_table.cc)
tessel_fuzz_target(fuzz_zone_file ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_zone_file.cc)
# The date program's time formatter on arbitrary formats, records and sizes.
tessel_fuzz_target(fuzz_format_time ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_format_time.cc
                                    ${PROJECT_SOURCE_DIR}/quillet/format_time.cc)
# The date program's conversion of a date file: on one processor and on all,
# with the same bytes out.
find_package(Threads REQUIRED)
tessel_fuzz_target(fuzz_date_file ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_date_file.cc
                                  ${PROJECT_SOURCE_DIR}/date/date_file.cc
                                  ${PROJECT_SOURCE_DIR}/date/display.cc
                                  ${PROJECT_SOURCE_DIR}/quillet/format_time.cc)
target_link_libraries(fuzz_date_file PRIVATE Threads::Threads)
