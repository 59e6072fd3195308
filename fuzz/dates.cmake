# get_date and posixtime on arbitrary bytes: every input gives a value or -1.
foreach(target fuzz_get_date fuzz_posixtime)
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${target}.cc
                           ${CMAKE_CURRENT_SOURCE_DIR}/dates_fuzz_zone.cc)
  target_link_libraries(${target} PRIVATE tessel_objs project_warnings)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endforeach()
