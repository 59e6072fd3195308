// The failure sweep (tests/support/failure_sweep.h) over mode expressions.
#include <gtest/gtest.h>

#include "tessel.h"
#include "tests/support/failure_sweep.h"

namespace {

using tessel_test::HostCall;
using tessel_test::HostFailureSweep;
using tessel_test::Run;
using tessel_test::Sweep;
using tessel_test::sweep_row_name;

// mode_compile of TEXT: on a clean run its edits take FROM to WANT; any
// failure is the no-memory result.
void sweep_mode_compile(Run& run, const char* text, unsigned from, uint16_t want) {
  mode_edit* edits = run.call([text] { return mode_compile(text, 0); });
  if (run.clean()) {
    ASSERT_NE(edits, MODE_EDITS_INVALID);
    ASSERT_NE(edits, MODE_EDITS_NO_MEMORY);
    EXPECT_EQ(mode_adjust(from, edits), want);
    mode_free(edits);
  } else {
    EXPECT_EQ(edits, MODE_EDITS_NO_MEMORY);
  }
}

// --- The table -------------------------------------------------------------

const Sweep kSweeps[] = {
    // 0666 by hand: u+x gives 0766, g-w 0746, o=r 0744.
    {"mode_compile", [](Run& run) { sweep_mode_compile(run, "u+x,g-w,o=r", 0666, 0744); }},
    {"mode_compile_octal", [](Run& run) { sweep_mode_compile(run, "755", 0, 0755); }},
};

INSTANTIATE_TEST_SUITE_P(Exports, HostFailureSweep, ::testing::ValuesIn(kSweeps),
                         sweep_row_name);

}  // namespace
