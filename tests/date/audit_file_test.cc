// date -f with standard input closed: closing it fails, and that failure is
// reported once, with status 2.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"

namespace {

const std::string kDate = DATE_PATH;

TEST(DateFileAudit, ClosedStandardInputIsReportedOnceWithStatusTwo) {
  if (tessel_test::run_program({"unshare", "-U", "-r", "true"}).status != 0) {
    ADD_FAILURE() << "`unshare -U -r true` fails here; the date tests need user namespaces";
    return;
  }
  tessel_test::RunOptions options;
  options.env = {"TZ=UTC0"};
  tessel_test::RunResult r = tessel_test::run_program(
      {"unshare", "-U", "-r", "sh", "-c", "exec \"$0\" -f - 0<&-", kDate}, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kDate + ": standard input: Bad file descriptor\n");
}

}  // namespace
