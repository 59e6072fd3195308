target_sources(tessel_objs PRIVATE
  lib/files/directories.cc
  lib/files/path_strings.cc)
# lib/files/case_compare.cc (strcasecmp) joins this list, with the same
# property, once national case mapping (ToLower) is part of the library.
# The C-library names defined there must not be folded into calls of
# themselves.
set_source_files_properties(lib/files/path_strings.cc PROPERTIES COMPILE_OPTIONS -fno-builtin)
