// platform/runtime/runtime.h -- the C runtime services of the old platform
// that Linux's C library does not have: the two expansions of the argument
// vector at program start. The indicator whether the process runs under the
// old platform's own kernel is the host call runs_under_os2
// (platform/host/host_calls.h).
#pragma once

// Replace an argument naming a response file by the arguments it holds. On
// this host the shell has no such convention: the vector is left as given.
void plat_expand_response_files(int* argc, char*** argv);
// Replace an argument holding wildcards by the names matching it. The shell
// has already expanded wildcards here: the vector is left as given.
void plat_expand_wildcards(int* argc, char*** argv);
