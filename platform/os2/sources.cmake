# The old platform's kernel and national-language calls, served over Linux.
target_sources(tessel_objs PRIVATE
  platform/os2/os2_calls.cc
  platform/os2/os2_nls.cc
  platform/os2/os2_drives.cc
  platform/os2/os2_disk_handles.cc
  platform/os2/os2_mounts.cc
  platform/os2/os2_fat_label.cc
  platform/os2/os2_paths.cc)
