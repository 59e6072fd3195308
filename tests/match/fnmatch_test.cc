#include <fnmatch.h>
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>

#include "tests/match/fnmatch_reference.h"
#include "tessel.h"

extern "C" int tessel_fnmatch_from_c(const char* pattern, const char* string, int flags);

namespace {

constexpr int P = FNM_PATHNAME, E = FNM_NOESCAPE, D = FNM_PERIOD, L = FNM_PREFIX_DIR,
              F = FNM_FOLD_CASE;

// A copy in a block of exactly its size, so that AddressSanitizer sees a
// read past the terminator.
std::unique_ptr<char[]> exact_copy(const std::string& text) {
  std::unique_ptr<char[]> copy(new char[text.size() + 1]);
  memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

int match(const std::string& pattern, const std::string& string, int flags) {
  auto p = exact_copy(pattern), s = exact_copy(string);
  return fnmatch(p.get(), s.get(), flags);
}

struct MatchCase {
  const char* pattern;
  const char* string;
  int flags;
  bool matches;
};

constexpr MatchCase kCases[] = {
    // Case never matters, with or without the flag.
    {"README", "readme", 0, true},
    {"README", "ReadMe", F, true},
    {"[r]eadme", "README", 0, true},
    {"[a-c]x", "Bx", 0, true},
    {"[A-C]x", "bx", 0, true},
    {"r[!E]adme", "README", 0, false},
    // Leading periods.
    {"*.c", ".c", 0, true},
    {"*.c", ".c", D, false},
    {"?c", ".c", D, false},
    {"[.]c", ".c", D, false},
    {".*", ".c", D, true},
    {"a*", "a.c", D, true},          // a period inside the string is not leading
    {"a/*", "a/.c", D, true},        // ...nor after '/' without FNM_PATHNAME
    {"a/*", "a/.c", D | P, false},
    {"a/?c", "a/.c", D | P, false},
    {"?a", ".a", D | P, false},
    {"x/?a", "x/.a", D | P, false},
    {"*/*", "x/.a", D | P, true},     // past the first star the rule lapses
    {"*/?a", "x/.a", D | P, true},
    {"*/[.]a", "x/.a", D | P, true},
    {"\\.c", ".c", D, true},          // a literal period, escaped or not, may match
    // FNM_PATHNAME.
    {"a?b", "a/b", P, false},
    {"a?b", "a/b", 0, true},
    {"*b", "a/b", P, true},           // the star's search crosses '/'
    {"a*", "a/b", P, true},           // a final star takes the rest, '/' included
    {"a*?", "a/", P, false},          // a '?' after a star takes its first character
    {"*?b", "/xb", P, false},
    {"*?b", "x/b", P, true},
    {"[/]", "/", P, true},
    {"[a/]", "a", P, false},          // a '/' after a member ends the search
    {"[ab/]", "a", P, true},          // ...unless a member matched first
    {"[!a]", "/", P, true},
    // Stars.
    {"a**b", "ab", 0, true},
    {"a**b", "axb", 0, true},
    {"**a", "", 0, false},
    {"*", "", 0, true},
    {"*a*b*c", "xxaxxbxxc", 0, true},
    {"*a*b*c", "xxaxxcxxb", 0, false},
    {"*ab", "aab", 0, true},          // the first place that fits is not the right one
    {"*a?", "aab", 0, true},
    {"*[ab]c", "bbc", 0, true},
    {"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0, false},
    // Bracket expressions.
    {"a[!b]c", "axc", 0, true},
    {"a[!b]c", "abc", 0, false},
    {"a[!b]c", "ac", 0, false},
    {"a[^b]c", "axc", 0, true},
    {"[]a]", "]", 0, true},
    {"[!]a]", "]", 0, false},
    {"[!]a]", "b", 0, true},
    {"[a-]", "-", 0, true},
    {"[a-]", "a", 0, true},
    {"[a-]", "b", 0, false},
    {"[\\]]", "]", 0, true},
    {"[a\\]]", "a", 0, true},         // an escape in the skipped rest still escapes
    {"[\\a-\\c]", "b", 0, true},
    {"[\\a-\\c]", "\\", E, true},
    {"[\\a-\\c]", "b", E, false},
    {"[z-a]", "m", 0, false},
    {"[\x01-\x7f]", "\x80", 0, false},  // bytes from 0x80 up sort below NUL
    {"[\x80-\x01]", "\x90", 0, true},
    {"[\x80-\x01]", "a", 0, false},
    // Malformed brackets match nothing.
    {"[a", "a", 0, false},
    {"[a-", "a", 0, false},
    {"[a-\\", "a", 0, false},
    {"[!", "a", 0, false},
    {"[]", "]", 0, false},
    // Escapes.
    {"\\*", "*", 0, true},
    {"\\*", "x", 0, false},
    {"\\*", "\\*", 0, false},
    {"\\*", "\\", E, true},
    {"\\*", "\\abc", E, true},
    {"\\*", "abc", E, false},
    {"\\A", "a", 0, true},
    // A trailing escape matches nothing and reads nothing past the end.
    {"a\\", "a", 0, false},
    {"a\\", "a\\", 0, false},
    {"a\\", "a\\", E, true},
    {"*\\", "a\\", 0, false},
    {"[\\", "a", 0, false},
    {"[a-\\", "b", 0, false},
    {"[a\\", "a", 0, false},
    // FNM_PREFIX_DIR.
    {"abc", "abc/def", 0, false},
    {"abc", "abc/def", L, true},
    {"abc", "abcdef", L, false},
    {"a*c", "abc/d/e", L, true},
    {"a?", "ab/", L | P, true},
};

TEST(Fnmatch, MatchesAsTheRulesSay) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("'") + c.pattern + "' '" + c.string + "' flags " +
                 std::to_string(c.flags));
    EXPECT_EQ(match(c.pattern, c.string, c.flags), c.matches ? 0 : FNM_NOMATCH);
  }
}

TEST(Fnmatch, UnknownFlagBitsAreIgnored) {
  EXPECT_EQ(fnmatch("a*", "A/b", ~(P | D | L | E)), 0);
  EXPECT_EQ(fnmatch("a*", "a/b", 1 << 30), 0);
}

// The header goes together with glibc's <fnmatch.h>, from C and from C++.
TEST(Fnmatch, HeaderAgreesWithTheSystemHeader) {
#ifdef FNM_LEADING_DIR
  static_assert(FNM_LEADING_DIR == FNM_PREFIX_DIR && FNM_CASEFOLD == FNM_FOLD_CASE);
#endif
  EXPECT_EQ(tessel_fnmatch_from_c("*.C", "x.c", FNM_PERIOD), 0);
}

// The library's matcher against the plain recursive search, on short random
// patterns and strings from alphabets dense in the characters that matter.
// Half of the strings are drawn from their pattern, so that many match.
TEST(Fnmatch, AgreesWithTheRecursiveSearch) {
  const std::string pattern_chars = "ab*?*?[]!^-\\./aB";
  const std::string string_chars = "abAB./\\-]";
  std::mt19937 random(20261216);
  auto below = [&](size_t bound) {
    return std::uniform_int_distribution<size_t>(0, bound - 1)(random);
  };
  auto any_of = [&](const std::string& from) { return from[below(from.size())]; };
  auto pick = [&](const std::string& from, size_t max_length) {
    std::string text(below(max_length + 1), ' ');
    for (char& c : text) c = any_of(from);
    return text;
  };
  auto drawn_from = [&](const std::string& pattern) {
    std::string text;
    for (char c : pattern) {
      if (c == '*') text += pick(string_chars, 3);
      else if (c == '?' || c == '[' || below(4) == 0) text += any_of(string_chars);
      else if (c != ']') text += c;
    }
    return text;
  };
  int matches = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string pattern = pick(pattern_chars, 8);
    std::string string = i % 2 ? pick(string_chars, 8) : drawn_from(pattern);
    int flags = static_cast<int>(below(32));
    auto p = exact_copy(pattern), s = exact_copy(string);
    int want = tessel_test::reference_fnmatch(p.get(), s.get(), flags);
    ASSERT_EQ(fnmatch(p.get(), s.get(), flags), want)
        << "'" << pattern << "' '" << string << "' flags " << flags;
    matches += want == 0;
  }
  EXPECT_GT(matches, 30000);  // the inputs exercise matches, not only failures
}

}  // namespace
