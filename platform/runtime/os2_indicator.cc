// Whether the process runs under the old platform's kernel. Here the kernel's
// calls are served by platform/os2, so the answer is yes unless a test says no.
#include "platform/runtime/runtime.h"

namespace {
bool runs_under_os2 = true;
}

bool plat_runs_under_os2() { return runs_under_os2; }
void plat_set_runs_under_os2(bool value) { runs_under_os2 = value; }
