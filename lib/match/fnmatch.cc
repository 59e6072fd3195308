// Shell-style wildcard matching for file names. Letters always compare
// without regard to case, since file names on the family's home platform are
// case-insensitive; the caller's flags choose the rest.
//
// The matcher walks the pattern once up to its first star, where the rules
// for a leading period still hold, and from there on backtracks only to the
// most recent star. A star matches any run of characters (its search crosses
// '/'), so if the pattern after a star can match from some position, it can
// match from every earlier one: taking the earliest place for each segment
// between stars never loses a match, and the cost stays within the pattern's
// length times the string's instead of growing with the number of stars.
#include <ctype.h>

#include "tessel.h"

namespace {

// Folding applies to pattern and string characters alike: what the C
// library calls an upper-case letter becomes the character 32 places higher.
inline unsigned char fold(unsigned char c) {
  return isupper(c) ? static_cast<unsigned char>(c + 32) : c;
}

// Ranges in bracket expressions order characters as signed bytes, so bytes
// from 0x80 upwards sort below NUL.
inline signed char as_signed(unsigned char c) { return static_cast<signed char>(c); }

struct Scan {
  const unsigned char* string;  // start of the string, for the leading-period rule
  int flags;
};

bool escapes(const Scan& s, unsigned char c) {
  return c == '\\' && !(s.flags & FNM_NOESCAPE);
}

// A period that only a literal '.' may match.
bool leading_period(const Scan& s, const unsigned char* n) {
  if (!(s.flags & FNM_PERIOD) || *n != '.') return false;
  return n == s.string || ((s.flags & FNM_PATHNAME) && n[-1] == '/');
}

// Steps over the rest of a bracket expression whose member has matched; P is
// at the character read after that member. Null when no ']' closes it.
const unsigned char* skip_bracket_rest(const Scan& s, const unsigned char* p) {
  for (;;) {
    unsigned char c = *p++;
    if (c == '\0') return nullptr;
    if (c == ']') return p;
    if (escapes(s, c)) {
      if (*p == '\0') return nullptr;
      ++p;
    }
  }
}

// Matches the string character at N against the bracket expression whose
// '[' is just before P. The character after the expression on success, null
// on no match. N is not at the string's end.
const unsigned char* match_bracket(const Scan& s, const unsigned char* p,
                                   const unsigned char* n) {
  const signed char subject = as_signed(fold(*n));
  const bool negated = *p == '!' || *p == '^';
  if (negated) ++p;
  unsigned char c = *p++;  // a ']' here is a member, not the end
  for (;;) {
    if (c == '\0') return nullptr;
    if (escapes(s, c)) {
      c = *p++;
      if (c == '\0') return nullptr;
    }
    const signed char low = as_signed(fold(c));
    signed char high = low;
    c = *p++;
    if (c == '\0') return nullptr;
    // Under FNM_PATHNAME a '/' after a member's first character fails the
    // whole expression before that member is compared.
    if ((s.flags & FNM_PATHNAME) && c == '/') return nullptr;
    if (c == '-' && *p != ']') {
      unsigned char end = *p++;
      if (escapes(s, end)) end = *p++;
      if (end == '\0') return nullptr;
      high = as_signed(fold(end));
      c = *p++;
      if (c == '\0') return nullptr;
    }
    // The expression must still be closed for a member's match to count.
    if (low <= subject && subject <= high)
      return negated ? nullptr : skip_bracket_rest(s, p - 1);
    if (c == ']') return negated ? p : nullptr;
  }
}

// Matches one pattern element other than '*' at P against the character at
// N. The element after it on success, null on no match. The leading-period
// rule is applied only when PERIOD_RULE is set.
const unsigned char* match_one(const Scan& s, const unsigned char* p,
                               const unsigned char* n, bool period_rule) {
  // Every element consumes one character, so none matches at the end; this
  // also keeps a character that folds to NUL from matching the terminator.
  if (*n == '\0') return nullptr;
  unsigned char c = *p++;
  switch (c) {
    case '?':
      if ((s.flags & FNM_PATHNAME) && *n == '/') return nullptr;
      if (period_rule && leading_period(s, n)) return nullptr;
      return p;
    case '[':
      if (period_rule && leading_period(s, n)) return nullptr;
      return match_bracket(s, p, n);
    default:
      if (escapes(s, c)) {
        // A trailing escape has nothing to escape and matches nothing.
        c = *p++;
        if (c == '\0') return nullptr;
      }
      return fold(c) == fold(*n) ? p : nullptr;
  }
}

// The end of the pattern: the string must end too, or, with
// FNM_PREFIX_DIR, continue with a '/'.
bool at_accepting_end(const Scan& s, const unsigned char* n) {
  return *n == '\0' || ((s.flags & FNM_PREFIX_DIR) && *n == '/');
}

// Steps over a run of stars and '?'s at *P: each '?' takes one character
// where the run starts, and the stars act as one star after them. False
// when a '?' finds nothing to take.
bool take_star_run(const Scan& s, const unsigned char** p, const unsigned char** n) {
  for (; **p == '*' || **p == '?'; ++*p) {
    if (**p == '?') {
      if (**n == '\0' || ((s.flags & FNM_PATHNAME) && **n == '/')) return false;
      ++*n;
    }
  }
  return true;
}

}  // namespace

extern "C" TESSEL_API int fnmatch(const char* pattern, const char* string, int flags) {
  Scan s{reinterpret_cast<const unsigned char*>(string), flags | FNM_FOLD_CASE};
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
  const unsigned char* n = s.string;

  // Up to the first star nothing can be retried, and leading periods count.
  while (*p != '*') {
    if (*p == '\0') return at_accepting_end(s, n) ? 0 : FNM_NOMATCH;
    p = match_one(s, p, n, true);
    if (p == nullptr) return FNM_NOMATCH;
    ++n;
  }
  if (leading_period(s, n)) return FNM_NOMATCH;

  // Past the first star a period is an ordinary character.
  s.flags &= ~FNM_PERIOD;
  const unsigned char* star_p = nullptr;  // the element after the latest star
  const unsigned char* star_n = nullptr;  // where that star's match ends now
  for (;;) {
    if (*p == '*') {
      if (take_star_run(s, &p, &n)) {
        if (*p == '\0') return 0;
        star_p = p;
        star_n = n;
        continue;
      }
    } else if (*p == '\0') {
      if (at_accepting_end(s, n)) return 0;
    } else if (const unsigned char* next = match_one(s, p, n, false)) {
      p = next;
      ++n;
      continue;
    }
    // Let the latest star take one more character; the earlier stars keep
    // their earliest places.
    if (star_p == nullptr || *star_n == '\0') return FNM_NOMATCH;
    p = star_p;
    n = ++star_n;
  }
}
