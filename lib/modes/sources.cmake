target_sources(tessel_objs PRIVATE
  lib/modes/mode_string.cc)
