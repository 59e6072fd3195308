// The message-catalogue service over the C library's gettext. The counter is
// the one the C library itself keeps of catalogue changes.
#include "platform/catalog/catalog.h"

#include <libintl.h>
#include <limits.h>
#include <locale.h>
#include <string.h>

// Bumped by the C library whenever a catalogue is loaded or a binding or
// the selected domain changes.
extern "C" int _nl_msg_cat_cntr;

const char* plat_catalog_bind(const char* domain, const char* directory) {
  return bindtextdomain(domain, directory);
}

const char* plat_catalog_select(const char* domain) { return textdomain(domain); }

const char* plat_catalog_lookup(const char* domain, const char* message, int category) {
  // The C library would answer category -1 with the message untranslated;
  // here it means what callers intend by it: the messages category.
  if (category == -1) category = LC_MESSAGES;
  // The C library's reader trusts the files it reads: they are checked first.
  if (!plat_catalog_files_sound(domain, category)) return message;
  const char* found = dcgettext(domain, message, category);
  // A catalogue is data from outside: a translation that asks for other
  // arguments than the message would make the caller's printf read what
  // was never passed (or write through %n).
  return found == message || plat_catalog_conversions_match(message, found) ? found : message;
}

namespace {

// One conversion of a format, reduced to what decides its argument.
struct Conversion {
  char type;     // 'd' signed, 'u' unsigned, 'f' floating, 'c', 's', 'p', 'n', 'm' (none)
  char size[3];  // the length modifier, synonyms spelled one way ("q" as "ll")
  int width;     // -1 when there is none
  int precision;  // -1 when there is none; "%.s" has 0
};

enum class Scan { end, conversion, unusable };

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits at *P as a number that stops growing at INT_MAX; moves *P
// past them.
int read_number(const char** p) {
  int n = 0;
  for (; is_digit(**p); ++*p) {
    int digit = **p - '0';
    n = n > (INT_MAX - digit) / 10 ? INT_MAX : n * 10 + digit;
  }
  return n;
}

// Reads the next conversion of *FORMAT into *OUT and moves *FORMAT past it;
// "%%" is passed over as text.
Scan next_conversion(const char** format, Conversion* out) {
  const char* p = *format;
  for (;;) {
    p = strchr(p, '%');
    if (p == nullptr) return Scan::end;
    if (p[1] != '%') break;
    p += 2;
  }
  ++p;
  const char* digits = p;
  while (is_digit(*p)) ++p;
  if (p != digits && *p == '$') return Scan::unusable;
  p = digits;
  while (*p != '\0' && strchr("-+ #0'I", *p) != nullptr) ++p;
  if (*p == '*') return Scan::unusable;
  Conversion c{};
  c.width = is_digit(*p) ? read_number(&p) : -1;
  c.precision = -1;
  if (*p == '.') {
    ++p;
    if (*p == '*') return Scan::unusable;
    c.precision = read_number(&p);
  }

  switch (*p) {
    case 'h': c.size[0] = 'h'; if (p[1] == 'h') c.size[1] = *++p; ++p; break;
    case 'l': c.size[0] = 'l'; if (p[1] == 'l') c.size[1] = *++p; ++p; break;
    case 'q': c.size[0] = c.size[1] = 'l'; ++p; break;
    case 'Z': c.size[0] = 'z'; ++p; break;
    case 'L': case 'j': case 'z': case 't': c.size[0] = *p++; break;
    default: break;
  }
  switch (*p) {
    case 'd': case 'i': c.type = 'd'; break;
    case 'o': case 'u': case 'x': case 'X': c.type = 'u'; break;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
      c.type = 'f';
      break;
    case 'c': case 's': case 'p': case 'n': case 'm': c.type = *p; break;
    // The old spellings of %lc and %ls.
    case 'C': case 'S':
      if (c.size[0] != '\0') return Scan::unusable;
      c.size[0] = 'l';
      c.type = *p == 'C' ? 'c' : 's';
      break;
    default: return Scan::unusable;  // a lone '%', or one that starts no conversion
  }
  *format = p + 1;
  *out = c;
  return Scan::conversion;
}

}  // namespace

bool plat_catalog_conversions_match(const char* original, const char* translation) {
  for (;;) {
    Conversion a, b;
    Scan in_original = next_conversion(&original, &a);
    Scan in_translation = next_conversion(&translation, &b);
    if (in_original != in_translation || in_original == Scan::unusable) return false;
    if (in_original == Scan::end) return true;
    if (a.type != b.type || strcmp(a.size, b.size) != 0) return false;
    // A wider field or another precision would print more than the message
    // does (a width of 2147483647) or hide its argument ("%.0s").
    if (b.width > a.width || b.precision != a.precision) return false;
  }
}

int plat_catalog_counter() { return _nl_msg_cat_cntr; }

const char* plat_catalog_translate(MessageCache* cache, const char* message) {
  if (cache->text == nullptr || cache->counter_seen != plat_catalog_counter()) {
    cache->text = plat_catalog_lookup(nullptr, message, -1);
    cache->counter_seen = plat_catalog_counter();
  }
  return cache->text;
}
