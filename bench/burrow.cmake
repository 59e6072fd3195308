# burrow -p against a plain stat-and-mkdir loop over the same operands:
#   cmake --build build-bench --target bench_burrow
add_executable(burrow_baseline ${CMAKE_CURRENT_SOURCE_DIR}/burrow_baseline.c)
target_link_libraries(burrow_baseline PRIVATE project_warnings)
add_custom_target(bench_burrow
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/burrow.sh $<TARGET_FILE:burrow>
             $<TARGET_FILE:burrow_baseline> 7
  DEPENDS burrow burrow_baseline
  USES_TERMINAL)
