target_sources(tessel_objs PRIVATE
  lib/files/make_path.cc)
