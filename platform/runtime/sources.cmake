# The expansions are the programs' start-up, linked into each program (the
# library does not export them). The old platform's indicator is a host call
# (platform/host).
add_library(platform_runtime STATIC platform/runtime/argv_expansion.cc)
target_include_directories(platform_runtime PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(platform_runtime PRIVATE project_warnings)
