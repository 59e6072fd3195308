#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/host_double.h"
#include "tessel.h"

namespace {

using tessel_test::HostCall;
using tessel_test::HostDouble;

// Applies TEXT, compiled with MASKED, to OLD; fails the test if it does not
// compile.
unsigned apply(const char* text, int masked, unsigned old_mode) {
  mode_edit* edits = mode_compile(text, masked);
  EXPECT_NE(edits, MODE_EDITS_INVALID) << text;
  EXPECT_NE(edits, MODE_EDITS_NO_MEMORY) << text;
  if (edits == MODE_EDITS_INVALID || edits == MODE_EDITS_NO_MEMORY) return 0;
  unsigned result = mode_adjust(old_mode, edits);
  mode_free(edits);
  return result;
}

struct AdjustCase {
  const char* text;
  int masked;
  unsigned old_mode;
  unsigned want;
};

TEST(ModeExpr, CompiledEditsAdjustModes) {
  const AdjustCase cases[] = {
      {"755", 0, 040700, 040755},  // the octal form leaves bits above 07777
      {"7777", 0, 0, 07777},
      {"0", 0, 0177777, 070000},   // 0100000 is dropped; attribute bits stay
      {"a=rwx", 0, 040700, 0777},  // a covers the attribute bits too
      {"+w", MASK_ON_ADD, 0, 0200},
      {"+w", 0, 0, 0222},
      {"u+w", MASK_ON_ADD, 0, 0200},  // who letters switch the mask off
      {"-w", MASK_ON_REMOVE, 0777, 0577},
      {"=", 0, 077777, 0},
      {"=", MASK_ON_SET, 077777, 022},
      {"+", 0, 0644, 0644},
      {"u=", 0, 07777, 03077},
      {"g=u", 0, 0750, 0770},
      {"o=g", 0, 0750, 0755},
      {"u=o", 0, 0751, 0151},
      // Every source class once more, copied to each other target: 7, 5
      // and 1 tell the classes apart, so a copy from the wrong one shows.
      {"g=o", 0, 0751, 0711},
      {"u=g", 0, 0751, 0551},
      {"go=u", 0, 0700, 0777},
      {"a+X", 0, 0644, 0644},
      {"a+X", 0, 0744, 0755},
      {"a+X", 0, 040644, 040755},
      // X looks at the mode as edited so far, the file type at the original.
      {"u+x,a+X", 0, 0600, 0711},
      {"a=,a+X", 0, 040600, 0111},
      {"u+s", 0, 0, 040000},  // the system attribute, not set-user-id
      {"+h", 0, 0, 020000},
      {"+a", 0, 0, 010000},
      {"+t", 0, 0, 01000},
      {"u+t", 0, 0, 0},       // 01000 is not among the owner's bits
      {"go-w", 0, 0777, 0755},
      {"u+r-w", 0, 0200, 0400},
      {"u-w,+x", 0, 0666, 0577},
      {",u+x,", 0, 0, 0100},
      {"u+x,g", 0, 0, 0100},
      {"ug+rw,o=", 0, 0707, 0760},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " masked " + std::to_string(c.masked));
    EXPECT_EQ(apply(c.text, c.masked, c.old_mode), c.want);
  }
}

TEST(ModeExpr, InvalidTextsCompileToNothing) {
  const char* const texts[] = {
      "", "10000", "8", "0x1", "17777777777777777777777777777777777777777777777",
      "u", "uga", ",", ",,", "ux", "g=ru", "u+xg", " u+x", "u+x ", "u +x", "+z",
      "u+x;", "-0", "u+x,-0",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(mode_compile(text, 0), MODE_EDITS_INVALID);
  }
}

struct Edit {
  char op;
  unsigned flags, affected, value;
  bool operator==(const Edit&) const = default;
};

std::vector<Edit> edits_of(const char* text, int masked) {
  std::vector<Edit> out;
  mode_edit* edits = mode_compile(text, masked);
  if (edits == MODE_EDITS_INVALID || edits == MODE_EDITS_NO_MEMORY) return out;
  for (const mode_edit* e = edits; e != nullptr; e = e->next)
    out.push_back({e->op, e->flags, e->affected, e->value});
  mode_free(edits);
  return out;
}

TEST(ModeExpr, EditListHoldsOneEditPerOperatorInOrder) {
  EXPECT_EQ(edits_of("755", 0), (std::vector<Edit>{{'=', 0, 07777, 0755}}));
  EXPECT_EQ(edits_of("u-w,+x", MASK_ON_ADD),
            (std::vector<Edit>{{'-', 0, 04700, 0200}, {'+', 0, 077755, 0111}}));
  EXPECT_EQ(edits_of("g=u", 0), (std::vector<Edit>{{'=', EDIT_COPY_CLASS, 02070, 0700}}));
  // A class letter first, then letters that still add their bits.
  EXPECT_EQ(edits_of("g=ur", 0), (std::vector<Edit>{{'=', EDIT_COPY_CLASS, 02070, 0740}}));
  EXPECT_EQ(edits_of("o+X=", 0), (std::vector<Edit>{{'+', EDIT_CONDITIONAL_EXECUTE, 01007, 01},
                                                     {'=', 0, 01007, 0}}));
}

TEST(ModeExpr, FreeAcceptsNull) { mode_free(nullptr); }

TEST(ModeExpr, ExhaustedMemoryIsItsOwnResultAndKeepsNoEdit) {
  for (const char* text : {"755", "u+x,g-w", "a=r+w-x"}) {
    for (int nth = 1;; ++nth) {  // fail allocation 1, 2, ... until none fails
      SCOPED_TRACE(std::string(text) + ", allocation " + std::to_string(nth));
      HostDouble host;
      host.fail({HostCall::malloc}, nth, ENOMEM);
      mode_edit* edits = mode_compile(text, 0);
      if (!host.fired()) {
        EXPECT_GT(nth, 1);
        EXPECT_NE(edits, MODE_EDITS_NO_MEMORY);
        mode_free(edits);
        EXPECT_EQ(host.live_allocations(), 0);
        break;
      }
      EXPECT_EQ(edits, MODE_EDITS_NO_MEMORY);
      EXPECT_EQ(host.live_allocations(), 0);
    }
  }
}

}  // namespace
