# The catalogue service is the programs' (burrow translates its messages);
# the library never translates, so tessel_objs does not take it.
add_library(platform_catalog STATIC platform/catalog/catalog.cc platform/catalog/catalog_check.cc)
target_include_directories(platform_catalog PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(platform_catalog PRIVATE project_warnings)
# The counter is a variable of the C library: position-independent code
# reads the C library's own copy rather than a copy made at start-up.
set_target_properties(platform_catalog PROPERTIES POSITION_INDEPENDENT_CODE ON)
