// lib/os2/os2_internal.h -- what the files of lib/os2 share with each other
// and with lib/files, beyond the public header.
#pragma once

// Tests only: forget the national case tables, so the next call builds them
// again from the platform.
void os2_reset_case_tables();
