# The date-file benchmark: `date -f` against a floor program that prints
# one fixed time per line with strftime. `cmake --build build-bench
# --target bench_date` runs it.
add_executable(date_floor ${CMAKE_CURRENT_SOURCE_DIR}/date_floor.c)
target_link_libraries(date_floor PRIVATE project_warnings)
if(TARGET date)
  add_custom_target(bench_date
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/date_bench.sh $<TARGET_FILE:date> $<TARGET_FILE:date_floor>
    DEPENDS date date_floor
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
