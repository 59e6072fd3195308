// lib/foundation/foundation_internal.h -- what the foundation's files share
// inside the library and export to no one.
#pragma once

#include <stddef.h>

// The name every diagnostic starts with: the one set_program_name stored,
// else the process's invocation name, else "tessel".
const char* foundation_program_name();

// The allocator behind the name copies that parse_user_spec hands out
// (malloc until a test installs another, to make memory run out); returns
// the one it replaces.
using FoundationAllocator = void* (*)(size_t size);
FoundationAllocator foundation_set_name_allocator(FoundationAllocator allocator);
