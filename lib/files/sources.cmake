target_sources(tessel_objs PRIVATE
  lib/files/streams.cc)
