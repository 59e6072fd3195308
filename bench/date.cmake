# The date-file benchmark: `date -f` against floor programs that read the
# same lines and print one fixed time with strftime (date_floor) or one fixed
# integer with printf (date_floor_int), and the peak memory of `date -f`.
# `cmake --build build-bench --target bench_date` runs it.
add_executable(date_floor ${CMAKE_CURRENT_SOURCE_DIR}/date_floor.c)
target_link_libraries(date_floor PRIVATE project_warnings)
add_executable(date_floor_int ${CMAKE_CURRENT_SOURCE_DIR}/date_floor_int.c)
target_link_libraries(date_floor_int PRIVATE project_warnings)
if(TARGET date)
  add_custom_target(bench_date
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/date_bench.sh $<TARGET_FILE:date>
            $<TARGET_FILE:date_floor> $<TARGET_FILE:date_floor_int>
    DEPENDS date date_floor date_floor_int
    USES_TERMINAL)
endif()
# The wide-format benchmark: one time shown in a format that expands to
# about 1 MB, with its time and peak memory. `--target bench_date_format`.
if(TARGET date)
  add_custom_target(bench_date_format
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/date_format_bench.sh $<TARGET_FILE:date>
    DEPENDS date
    USES_TERMINAL)
endif()
