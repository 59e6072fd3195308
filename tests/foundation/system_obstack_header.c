/* The C library's own object-stack header and this library's header in one
   C translation unit: the opt-out leaves our declarations of the same
   function names out, and everything else stays usable. */
#include <obstack.h>
#define TESSEL_NO_OBJECT_STACKS
#include "tessel.h"

int c_with_system_obstack_header(void) {
  char letters[10];
  mode_string(040755, letters);
  return sizeof(struct obstack) > 0 && letters[0] == 'd';
}
