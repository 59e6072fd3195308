# The indicator is the library's; the expansions are the programs' start-up,
# linked into each program (the library does not export them).
target_sources(tessel_objs PRIVATE platform/runtime/os2_indicator.cc)
add_library(platform_runtime STATIC platform/runtime/argv_expansion.cc)
target_include_directories(platform_runtime PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(platform_runtime PRIVATE project_warnings)
