// The TZ look-up kept from one call to the next against getenv, after each
// step of sequences of changes to the environment that move, add, remove or
// rewrite entries around TZ. Each sequence runs in a child process, whose
// environment it may change as it likes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/zone/zone_variable.h"

namespace {

using Step = std::function<void()>;

// Buffers handed to putenv stay in the environment: they live as long as
// the child does.
char put_zone[] = "TZ=Europe/Paris";
char put_other[] = "ZZ_PUT=1";

struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

const std::vector<Sequence>& sequences() {
  static const std::vector<Sequence> kSequences = {
      // The environment's array grown in place by setenv after an earlier
      // entry was removed: TZ lands where the final null stood before.
      {"set after a removal",
       {[] { unsetenv("TZ"); }, [] { setenv("ZZ_A", "1", 1); }, [] { setenv("ZZ_B", "1", 1); },
        [] { unsetenv("ZZ_A"); }, [] { setenv("TZ", "Asia/Tokyo", 1); }}},
      {"removals before TZ",
       {[] { setenv("TZ", "UTC0", 1); }, [] { setenv("ZZ_A", "1", 1); },
        [] { unsetenv("HOME"); }, [] { unsetenv("PATH"); }}},
      {"two removed, two added",
       {[] { unsetenv("TZ"); }, [] { setenv("ZZ_A", "1", 1); }, [] { setenv("ZZ_B", "1", 1); },
        [] { setenv("ZZ_C", "1", 1); }, [] { unsetenv("ZZ_A"); }, [] { unsetenv("ZZ_B"); },
        [] { setenv("ZZ_D", "1", 1); }, [] { setenv("TZ", "EST5EDT", 1); }}},
      {"replaced and removed",
       {[] { setenv("TZ", "UTC0", 1); }, [] { setenv("TZ", "America/Lima", 1); },
        [] { unsetenv("TZ"); }, [] { setenv("TZ", "", 1); }}},
      {"putenv and a rewrite in place",
       {[] { putenv(put_zone); }, [] { memcpy(put_zone + 3, "Asia/Dhaka", 11); },
        [] { putenv(put_other); }, [] { unsetenv("TZ"); }}},
      {"cleared",
       {[] { setenv("TZ", "UTC0", 1); }, [] { clearenv(); }, [] { setenv("ZZ_A", "1", 1); },
        [] { setenv("TZ", "Europe/Oslo", 1); }}},
      {"a long environment",
       {[] {
          for (int i = 0; i < 200; ++i) setenv(("ZZ_" + std::to_string(i)).c_str(), "1", 1);
        },
        [] { setenv("TZ", "Africa/Lagos", 1); }, [] { unsetenv("ZZ_7"); },
        [] { unsetenv("TZ"); }}},
  };
  return kSequences;
}

// Runs SEQUENCE in a child: after each step the kept look-up must find what
// getenv finds. The child's status is the first step that disagreed, or 0.
int run_in_child(const Sequence& sequence) {
  pid_t child = fork();
  if (child == 0) {
    ZoneVariableSeen seen;
    int step = 0;
    auto agrees = [&] {
      const char* kept = zone_variable(seen);
      const char* wanted = getenv("TZ");
      return (kept == nullptr) == (wanted == nullptr) &&
             (kept == nullptr || strcmp(kept, wanted) == 0);
    };
    if (!agrees()) _exit(100);
    for (const Step& change : sequence.steps) {
      ++step;
      change();
      if (!agrees() || !agrees()) _exit(step);
    }
    _exit(0);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ZoneVariable, FindsWhatGetenvFindsAfterEveryChange) {
  for (const Sequence& s : sequences()) EXPECT_EQ(run_in_child(s), 0) << s.name;
}

}  // namespace
