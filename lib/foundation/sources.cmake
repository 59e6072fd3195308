target_sources(tessel_objs PRIVATE
  lib/foundation/allocation.cc
  lib/foundation/diagnostics.cc
  lib/foundation/getopt.cc
  lib/foundation/keywords_backups.cc
  lib/foundation/obstack.cc
  lib/foundation/owner_spec.cc
  lib/foundation/path_spelling.cc)
