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
