target_sources(tessel_objs PRIVATE
  lib/files/case_compare.cc
  lib/files/directories.cc
  lib/files/make_path.cc
  lib/files/path_strings.cc
  lib/files/streams.cc)
# The C-library names defined there must not be folded into calls of
# themselves, nor into glibc's checked versions (_FORTIFY_SOURCE).
set_source_files_properties(lib/files/path_strings.cc lib/files/case_compare.cc
  PROPERTIES COMPILE_OPTIONS "-fno-builtin;-U_FORTIFY_SOURCE")
# Optimised builds see glibc's inline getline in <stdio.h>; this file defines
# the function itself and must not meet that definition.
set_source_files_properties(lib/files/streams.cc PROPERTIES COMPILE_DEFINITIONS __NO_INLINE__)
