// Internal to the foundation: the seam behind the name copies that
// parse_user_spec hands out, so that tests can make memory run out.
#pragma once

#include <stddef.h>

using FoundationAllocator = void* (*)(size_t size);

// Installs ALLOCATOR (malloc until then) and returns the one it replaces.
FoundationAllocator foundation_set_name_allocator(FoundationAllocator allocator);
