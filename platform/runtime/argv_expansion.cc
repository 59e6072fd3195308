// The argument-vector expansions of program start-up. Linux shells expand
// wildcards themselves and know no response files, so both leave the vector
// as given; the programs still call them, in their own order, so that a
// platform with such conventions has one place to add them.
#include "platform/runtime/runtime.h"

void plat_expand_response_files(int* /*argc*/, char*** /*argv*/) {}
void plat_expand_wildcards(int* /*argc*/, char*** /*argv*/) {}
