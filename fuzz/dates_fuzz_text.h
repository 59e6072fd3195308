// The input of the date fuzzers that pick a zone by the first byte.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The bytes after the first as a text of its exact size, so that a read
// past the NUL is caught (the caller frees it), with TZ set to the zone of
// ZONES that the first byte picks and the zone set up; null for no bytes.
char* dates_fuzz_text(const uint8_t* data, size_t size, const char* const* zones,
                      unsigned zone_count);
