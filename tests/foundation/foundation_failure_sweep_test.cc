// The failure sweep (tests/support/failure_sweep.h) over checked
// allocation, path spelling, backup names and owner specifications.
#include <errno.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>

#include "tessel.h"
#include "tests/support/failure_sweep.h"

namespace {

using tessel_test::HostCall;
using tessel_test::HostFailureSweep;
using tessel_test::Run;
using tessel_test::Sweep;
using tessel_test::kUntouched;
using tessel_test::sweep_row_name;
using tessel_test::write_file;

// --- The table -------------------------------------------------------------

const Sweep kSweeps[] = {
    // Checked allocation: failure ends the process.
    {"xmalloc",
     [](Run& run) {
       void* block = run.call([] { return xmalloc(16); });
       EXPECT_NE(block, nullptr);
       run.free(block);
     },
     {HostCall::malloc}},
    {"xrealloc",
     [](Run& run) {
       // The block comes straight from the host's malloc, outside run.call, so xrealloc is the
       // only tested call here. Eight bytes hold the seven digits and their NUL.
       char* block = static_cast<char*>(host().malloc(8));
       ASSERT_NE(block, nullptr);
       memcpy(block, "1234567", 8);
       char* moved = static_cast<char*>(run.call([&] { return xrealloc(block, 4096); }));
       ASSERT_NE(moved, nullptr);
       EXPECT_STREQ(moved, "1234567");
       run.free(moved);
     },
     {HostCall::realloc}},
    {"xstrdup",
     [](Run& run) {
       char* copy = run.call([] { return xstrdup("text"); });
       ASSERT_NE(copy, nullptr);
       EXPECT_STREQ(copy, "text");
       run.free(copy);
     },
     {HostCall::malloc}},
    {"fix_colon",
     [](Run& run) {
       char drive[] = "C:";
       char* name = run.call([&] { return fix_colon(drive); });
       // The result must be a new block: drive is a local array, and run.free below would
       // otherwise be handed stack memory. ASSERT leaves the lambda before that can happen.
       ASSERT_NE(name, drive);
       EXPECT_STREQ(name, "C:.");
       run.free(name);
     },
     {HostCall::malloc}},

    // Keywords, backups and owners.
    // With backups 2 and 7 the next is 8; when the directory cannot be read
    // to its end there are no numbered backups, and "existing" means simple.
    {"find_backup_file_name",
     [](Run& run) {
       write_file(run.path("file.~2~"));
       write_file(run.path("file.~7~"));
       backup_type = 2;
       std::string file = run.path("file");
       char* name = run.call([&] { return find_backup_file_name(file.c_str()); });
       // The global is put back before any assertion, because a failing ASSERT returns early and
       // would leave backup type 2 set for later rows.
       backup_type = 0;
       if (run.failing(HostCall::malloc)) {
         EXPECT_EQ(name, nullptr);
         EXPECT_EQ(errno, ENOMEM);
       } else {
         ASSERT_NE(name, nullptr);
         // The highest existing number is 7, so a clean run gives "file.~8~"; a failure other than
         // malloc's falls back to "file~".
         EXPECT_EQ(name, file + (run.clean() ? ".~8~" : "~"));
       }
       run.free(name);
     }},
    {"parse_user_spec",
     [](Run& run) {
       uid_t uid = 77;
       gid_t gid = 77;
       // Both pointers start at a marker that is not null, so finding null after a failure shows
       // that parse_user_spec stored it. The ids start at 77 for the same reason: the zeros
       // expected on success must have been written.
       char* user = static_cast<char*>(kUntouched);
       char* group = user;
       const char* problem =
           run.call([&] { return parse_user_spec("fred:staff", &uid, &gid, &user, &group); });
       if (run.clean()) {
         EXPECT_EQ(problem, nullptr);
         EXPECT_EQ(uid, 0u);
         EXPECT_EQ(gid, 0u);
         ASSERT_NE(user, nullptr);
         ASSERT_NE(group, nullptr);
         EXPECT_STREQ(user, "fred");
         EXPECT_STREQ(group, "staff");
         run.free(user);
         run.free(group);
       } else {
         // Whatever call failed, the answer is this one message, and both names are null, so this
         // branch has nothing to free.
         EXPECT_STREQ(problem, "virtual memory exhausted");
         EXPECT_EQ(user, nullptr);
         EXPECT_EQ(group, nullptr);
       }
     }},
};

// Each row becomes a test of its own, named by sweep_row_name, so a new export is covered by
// adding a row to kSweeps.
INSTANTIATE_TEST_SUITE_P(Exports, HostFailureSweep, ::testing::ValuesIn(kSweeps),
                         sweep_row_name);

}  // namespace
