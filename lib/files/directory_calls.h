// lib/files/directory_calls.h -- the C library calls behind directory reading
// and the working directory, in one table, so that a test can fail or fake
// any of them. The library reads the table through files_directory_calls().
#pragma once

#include <dirent.h>
#include <stddef.h>

struct DirectoryCalls {
  DIR* (*opendir)(const char* path);
  struct dirent* (*readdir)(DIR* dir);
  void (*rewinddir)(DIR* dir);
  int (*closedir)(DIR* dir);
  void* (*malloc)(size_t size);
  void* (*realloc)(void* block, size_t size);
  long (*pathconf)(const char* path, int name);
  char* (*getcwd)(char* buffer, size_t size);
  int (*chdir)(const char* path);
};

// The table in force: the C library's own unless a test installed another.
const DirectoryCalls& files_directory_calls();
// Tests only: make TABLE the table in force (NULL: the C library's again);
// returns the previous one.
const DirectoryCalls* files_install_directory_calls(const DirectoryCalls* table);
