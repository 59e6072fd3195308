// lib/foundation/foundation_internal.h -- what the foundation's files share
// inside the library and export to no one.
#pragma once

// The name every diagnostic starts with: the one set_program_name stored,
// else the process's invocation name, else "tessel".
const char* foundation_program_name();
