target_sources(tessel_objs PRIVATE
  lib/files/directories.cc)
