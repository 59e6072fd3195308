target_sources(tessel_objs PRIVATE
  lib/files/case_compare.cc
  lib/files/directories.cc
  lib/files/path_strings.cc
  lib/files/streams.cc)
# The C-library names defined there must not be folded into calls of
# themselves.
set_source_files_properties(lib/files/path_strings.cc lib/files/case_compare.cc
  PROPERTIES COMPILE_OPTIONS -fno-builtin)
