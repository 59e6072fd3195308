/*
 * Walks pattern and string together, and after a star calls itself at each later position where
 * the rest of the pattern could begin. reference_fnmatch passes the string as its own start, which
 * the leading-period rule needs. Case is folded throughout match_from whether or not FNM_FOLD_CASE
 * is set. The result is 0 or FNM_NOMATCH.
 */
#include "tests/match/fnmatch_reference.h"

#include <ctype.h>

#include "tessel.h"

namespace tessel_test {
namespace {

unsigned char fold(unsigned char c) { return isupper(c) ? static_cast<unsigned char>(c + 32) : c; }

// Bytes compare as signed, so 0x80 is -128: the range 0x80 to 0x01 holds 0x90 (-112) but not 'a'
// (97).
bool in_range(unsigned char low, unsigned char c, unsigned char high) {
  return static_cast<signed char>(low) <= static_cast<signed char>(c) &&
         static_cast<signed char>(c) <= static_cast<signed char>(high);
}

int match_from(const unsigned char* p, const unsigned char* n, const unsigned char* start,
               int flags) {
  const bool escape = !(flags & FNM_NOESCAPE);
  const bool pathname = flags & FNM_PATHNAME;
  auto leading_period = [&](const unsigned char* at) {
    // The test against start comes before at[-1], so the byte before the string is not read.
    return (flags & FNM_PERIOD) && *at == '.' &&
           (at == start || (pathname && at[-1] == '/'));
  };

  while (*p != '\0') {
    unsigned char c = fold(*p++);
    if (c == '?') {
      if (*n == '\0' || (pathname && *n == '/') || leading_period(n)) return FNM_NOMATCH;
      ++n;
    } else if (c == '\\' && escape) {
      if (*p == '\0') return FNM_NOMATCH;  // nothing to escape
      c = fold(*p++);
      if (*n == '\0' || c != fold(*n)) return FNM_NOMATCH;
      ++n;
    } else if (c == '*') {
      if (leading_period(n)) return FNM_NOMATCH;
      for (c = *p; c == '?' || c == '*'; c = *++p) {
        if (c == '?') {
          if (*n == '\0' || (pathname && *n == '/')) return FNM_NOMATCH;
          ++n;
        }
      }
      if (c == '\0') return 0;
      // Filters positions before the costly recursion. For an escape the character after the
      // backslash counts; a trailing backslash yields NUL, which equals no remaining character.
      const unsigned char literal = fold(escape && c == '\\' ? p[1] : c);
      for (; *n != '\0'; ++n) {
        if ((c == '[' || fold(*n) == literal) &&
            match_from(p, n, n, flags & ~FNM_PERIOD) == 0)
          return 0;
      }
      return FNM_NOMATCH;
    } else if (c == '[') {
      if (*n == '\0' || leading_period(n)) return FNM_NOMATCH;
      const unsigned char subject = fold(*n);
      const bool negated = *p == '!' || *p == '^';
      if (negated) ++p;
      c = fold(*p++);
      bool matched = false;
      // A member is read before ']' is tested, so in "[]a]" the first ']' is a member.
      for (;;) {
        if (c == '\0') return FNM_NOMATCH;
        unsigned char low = c;
        if (escape && c == '\\') {
          if (*p == '\0') return FNM_NOMATCH;
          low = fold(*p++);
        }
        unsigned char high = low;
        c = fold(*p++);
        if (pathname && c == '/') return FNM_NOMATCH;
        if (c == '-' && *p != ']') {
          unsigned char raw = *p++;
          if (escape && raw == '\\') raw = *p++;
          if (raw == '\0') return FNM_NOMATCH;
          high = fold(raw);
          c = fold(*p++);
        }
        if (in_range(low, subject, high)) {
          matched = true;
          break;
        }
        if (c == ']') break;
      }
      if (matched) {
        // C, the character read after the member, opens the rest.
        while (c != ']') {
          if (c == '\0') return FNM_NOMATCH;
          if (escape && c == '\\') {
            if (*p == '\0') return FNM_NOMATCH;
            ++p;
          }
          c = *p++;
        }
      }
      if (matched == negated) return FNM_NOMATCH;
      ++n;
    } else {
      if (*n == '\0' || c != fold(*n)) return FNM_NOMATCH;
      ++n;
    }
  }
  return *n == '\0' || ((flags & FNM_PREFIX_DIR) && *n == '/') ? 0 : FNM_NOMATCH;
}

}  // namespace

int reference_fnmatch(const char* pattern, const char* string, int flags) {
  const auto* s = reinterpret_cast<const unsigned char*>(string);
  return match_from(reinterpret_cast<const unsigned char*>(pattern), s, s,
                    flags | FNM_FOLD_CASE);
}

}  // namespace tessel_test
