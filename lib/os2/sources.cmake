target_sources(tessel_objs PRIVATE
  lib/os2/case_map.cc
  lib/os2/drives.cc
  lib/os2/eas.cc
  lib/os2/file_mode.cc
  lib/os2/raw_disk.cc)
