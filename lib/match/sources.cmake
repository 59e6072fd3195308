target_sources(tessel_objs PRIVATE
  lib/match/fnmatch.cc
  lib/match/number_conversion.cc)
