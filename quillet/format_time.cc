// The time formatter. The numeric directives, %s and %Z are expanded here,
// so that a call never reaches the C library's time-zone machinery (its %Z
// re-reads the zone set-up and its %s goes through mktime). %s is the
// instant the caller gives, never a count made again from the fields: in a
// zone that counts leap seconds the fields are not a plain day count away
// from it. Names come from
// the locale's tables, and the locale's own layouts and every directive not
// listed are left to strftime.
#include "quillet/quillet.h"

#include <errno.h>
#include <langinfo.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace {

// "00" to "99": each number below 100 as its two digits.
const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Where an expansion goes. Once something does not fit, the rest is skipped.
struct Output {
  char* out;
  size_t size;
  size_t len = 0;
  bool full = false;

  void put(const char* text, size_t n) {
    if (full) return;
    if (size - len <= n) {  // the NUL needs one byte too
      full = true;
      return;
    }
    memcpy(out + len, text, n);
    len += n;
  }
  // A NUL-terminated text, copied as it is measured: names are short.
  void put(const char* text) {
    for (; *text != '\0'; ++text) {
      if (full) return;
      if (size - len <= 1) {
        full = true;
        return;
      }
      out[len++] = *text;
    }
  }
  void put(char c) {
    if (full) return;
    if (size - len <= 1) {
      full = true;
      return;
    }
    out[len++] = c;
  }
  // Two characters at once, as two calls of put(char) would leave them.
  void put(char c1, char c2) {
    if (full) return;
    if (size - len <= 2) {
      full = true;
      return;
    }
    out[len] = c1;
    out[len + 1] = c2;
    len += 2;
  }
};

// The first of the two places of V (0 to 99), PAD below 10: chosen by
// arithmetic, as fields below 10 come and go in no order a branch could
// learn.
inline char first_place(unsigned v, char pad) {
  return static_cast<char>(kDigitPairs[2 * v] + (pad - '0') * (v < 10));
}

// V (0 to 99) as two places at P, the first PAD below 10.
inline void put_pair(char* p, unsigned v, char pad = '0') {
  memcpy(p, kDigitPairs + 2 * v, 2);
  if (pad != '0') p[0] = first_place(v, pad);
}

// The hundreds of V (0 to 43698) from a product and a shift: left to
// itself, the compiler chose a division instruction in places.
inline unsigned hundreds(unsigned v) { return (v * 5243u) >> 19; }

// VALUE in at least WIDTH places, padded with PAD ('0' or ' '); the flag
// '-' drops the padding and '_' turns it into spaces.
void put_number(Output& o, int64_t value, int width, char pad, char flag);

// A field of two places without a flag, the common case, is written here.
inline void put_two(Output& o, int value, char pad, char flag) {
  if (flag == 0 && value >= 0 && value < 100) {
    unsigned v = static_cast<unsigned>(value);
    o.put(first_place(v, pad), kDigitPairs[2 * v + 1]);
    return;
  }
  put_number(o, value, 2, pad, flag);
}

void put_number(Output& o, int64_t value, int width, char pad, char flag) {
  if (flag == '-') width = 1;
  if (flag == '_') pad = ' ';
  if (value >= 0 && value < 100 && width == 2) {  // most fields
    unsigned v = static_cast<unsigned>(value);
    o.put(first_place(v, pad), kDigitPairs[2 * v + 1]);
    return;
  }
  if (value >= 1000 && value <= 9999 && width <= 4) {  // years
    unsigned v = static_cast<unsigned>(value);
    char text[4];
    put_pair(text, hundreds(v));
    put_pair(text + 2, v - 100 * hundreds(v));
    o.put(text, 4);
    return;
  }
  char text[24];
  char* end = text + sizeof text;
  char* p = end;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int fill = width - static_cast<int>(end - p) - (value < 0 ? 1 : 0);
  // Zeros go between the sign and the digits, spaces before the sign.
  if (pad != '0')
    for (; fill > 0 && !o.full; --fill) o.put(' ');
  if (value < 0) o.put('-');
  for (; fill > 0 && !o.full; --fill) o.put('0');
  o.put(p, static_cast<size_t>(end - p));
}

// VALUE in decimal without padding, two digits at a time and in 32 bits
// where it fits: the count of seconds is most of some outputs.
void put_decimal(Output& o, int64_t value) {
  char text[24];
  char* end = text + sizeof text;
  char* p = end;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  for (; magnitude > UINT32_MAX; magnitude /= 10) *--p = static_cast<char>('0' + magnitude % 10);
  uint32_t rest = static_cast<uint32_t>(magnitude);
  for (; rest >= 100; rest /= 100) {
    p -= 2;
    memcpy(p, kDigitPairs + 2 * (rest % 100), 2);
  }
  if (rest >= 10) {
    p -= 2;
    memcpy(p, kDigitPairs + 2 * rest, 2);
  } else {
    *--p = static_cast<char>('0' + rest);
  }
  if (value < 0) *--p = '-';
  o.put(p, static_cast<size_t>(end - p));
}

// An entry of a locale table, or "?" for a field out of range.
const char* name(nl_item first, int index, int count) {
  if (index < 0 || index >= count) return "?";
  return nl_langinfo(static_cast<nl_item>(first + index));
}

// One directive expanded by strftime, straight into the output block, so
// that a field is never cut to the size of a buffer of ours. strftime's 0
// means "empty" or "does not fit"; the field behind a marker character in a
// two-byte buffer tells the two apart, as only an empty field fits there.
void put_by_strftime(Output& o, const char* directive, size_t n, const struct tm& tm) {
  if (o.full) return;
  // Flags and widths may be spelt at any length ("%0000000000000005d").
  char short_spec[32];
  char* spec = short_spec;
  if (n + 3 > sizeof short_spec) {
    spec = static_cast<char*>(malloc(n + 3));
    if (spec == nullptr) {
      o.full = true;
      return;
    }
  }
  spec[0] = 'x';
  spec[1] = '%';
  memcpy(spec + 2, directive, n);
  spec[n + 2] = '\0';
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  size_t got = strftime(o.out + o.len, o.size - o.len, spec + 1, &tm);
  if (got == 0) {
    char probe[2];
    if (strftime(probe, sizeof probe, spec, &tm) != 1) o.full = true;
  }
#pragma GCC diagnostic pop
  o.len += got;
  if (spec != short_spec) free(spec);
}

// The offset from UTC as +hh:mm ("%:z"); seconds of an offset are dropped,
// as strftime's %z drops them.
void put_colon_offset(Output& o, const struct tm& tm) {
  long minutes = tm.tm_gmtoff / 60;
  o.put(tm.tm_gmtoff < 0 ? '-' : '+');
  if (minutes < 0) minutes = -minutes;
  put_number(o, minutes / 60, 2, '0', 0);
  o.put(':');
  put_two(o, static_cast<int>(minutes % 60), '0', 0);
}

// Wider fields than any output buffer holds are all the same: too wide.
constexpr int kWidestField = 1 << 20;

int hour12(const struct tm& tm) {
  int h = tm.tm_hour % 12;
  return h == 0 ? 12 : h;
}

// %s with the flags and width between START and END: '-' drops the
// padding, '_' makes it spaces, zeros otherwise.
void put_seconds_with_width(Output& o, const char* start, const char* end, int64_t seconds) {
  char flag = 0;
  int width = 0;
  for (const char* f = start; f < end; ++f) {
    if (*f >= '0' && *f <= '9' && (*f != '0' || width > 0))
      width = width < kWidestField ? width * 10 + (*f - '0') : kWidestField;
    else if (*f == '-' || *f == '_')
      flag = *f;
  }
  put_number(o, seconds, width, '0', flag);
}

// The characters that may open a directive before its letter: its flags
// and the digits of a width.
constexpr auto kFlagOrWidth = [] {
  std::array<bool, 256> is{};
  for (unsigned char c : std::string_view("-_0^#123456789")) is[c] = true;
  return is;
}();

void expand(Output& o, const char* format, const struct tm& tm, int64_t seconds) {
  for (const char* p = format; *p != '\0' && !o.full; ++p) {
    if (*p != '%') {
      const char* run = p;
      while (p[1] != '%' && p[1] != '\0') ++p;
      if (p == run) {
        o.put(*p);
      } else {
        o.put(run, static_cast<size_t>(p - run + 1));
      }
      continue;
    }
    const char* start = p + 1;  // the directive, flag included
    char flag = 0;
    // Most directives are a letter alone; a flag or a width is looked at
    // here. A width, or a flag other than one '-' or '_', is strftime's to
    // read: the whole directive goes to it ("%5d", "%^a", "%_3j").
    if (kFlagOrWidth[static_cast<unsigned char>(*start)]) {
      const char* q = start;
      while (*q == '-' || *q == '_' || *q == '0' || *q == '^' || *q == '#') ++q;
      bool own_flags = q == start || (q == start + 1 && (*start == '-' || *start == '_'));
      if (!own_flags || (*q >= '0' && *q <= '9')) {
        while (*q >= '0' && *q <= '9') ++q;
        if (*q == 'E' || *q == 'O') ++q;
        if (*q == '\0') {  // unfinished at the end: it stands for itself
          o.put(start - 1);
          return;
        }
        if (*q == 's') {  // strftime's %s would read the record as local time
          put_seconds_with_width(o, start, q, seconds);
          p = q;
          continue;
        }
        put_by_strftime(o, start, static_cast<size_t>(q - start + 1), tm);
        p = q;
        continue;
      }
      if (p[1] == '-' || p[1] == '_') flag = *++p;
    }
    char c = *++p;
    switch (c) {
      case '\0':  // a lone '%' at the end stands for itself
        o.put(start - 1, static_cast<size_t>(p - start + 1));
        return;
      case '%': o.put('%'); break;
      case 'a': o.put(name(ABDAY_1, tm.tm_wday, 7)); break;
      case 'A': o.put(name(DAY_1, tm.tm_wday, 7)); break;
      case 'b':
      case 'h': o.put(name(ABMON_1, tm.tm_mon, 12)); break;
      case 'B': o.put(name(MON_1, tm.tm_mon, 12)); break;
      case 'd': put_two(o, tm.tm_mday, '0', flag); break;
      case 'D': expand(o, "%m/%d/%y", tm, seconds); break;
      case 'e': put_two(o, tm.tm_mday, ' ', flag); break;
      case 'H': put_two(o, tm.tm_hour, '0', flag); break;
      case 'I': put_number(o, hour12(tm), 2, '0', flag); break;
      case 'j': put_number(o, tm.tm_yday + 1, 3, '0', flag); break;
      case 'k': put_number(o, tm.tm_hour, 2, ' ', flag); break;
      case 'l': put_number(o, hour12(tm), 2, ' ', flag); break;
      case 'm': put_two(o, tm.tm_mon + 1, '0', flag); break;
      case 'M': put_two(o, tm.tm_min, '0', flag); break;
      case 'n': o.put('\n'); break;
      case 'p': o.put(nl_langinfo(tm.tm_hour < 12 ? AM_STR : PM_STR)); break;
      case 's': put_decimal(o, seconds); break;  // without a width, flags change nothing
      case 'S': put_two(o, tm.tm_sec, '0', flag); break;
      case 't': o.put('\t'); break;
      case 'T': expand(o, "%H:%M:%S", tm, seconds); break;
      case 'U': put_number(o, (tm.tm_yday + 7 - tm.tm_wday) / 7, 2, '0', flag); break;
      case 'w': put_number(o, tm.tm_wday, 1, '0', flag); break;
      case 'W': put_number(o, (tm.tm_yday + 7 - (tm.tm_wday + 6) % 7) / 7, 2, '0', flag); break;
      case 'y': {
        int y = static_cast<int>((int64_t{tm.tm_year} + 1900) % 100);  // any tm_year
        put_number(o, y < 0 ? y + 100 : y, 2, '0', flag);
        break;
      }
      case 'Y': put_number(o, int64_t{tm.tm_year} + 1900, 1, '0', flag); break;
      case 'Z':
        if (tm.tm_zone != nullptr) o.put(tm.tm_zone);
        break;
      case ':':  // the C library knows no %:z
        if (p[1] != 'z' || flag != 0) {
          put_by_strftime(o, start, static_cast<size_t>(p - start + 1), tm);
          break;
        }
        ++p;
        put_colon_offset(o, tm);
        break;
      case 'E':
      case 'O':  // alternative forms: a modifier and its directive
        if (p[1] == '\0') {
          o.put(start - 1, static_cast<size_t>(p - start + 2));
          return;
        }
        ++p;
        put_by_strftime(o, start, static_cast<size_t>(p - start + 1), tm);
        break;
      default:  // %c %r %x %X, and what strftime knows beyond the list
        put_by_strftime(o, start, static_cast<size_t>(p - start + 1), tm);
        break;
    }
  }
}

// True when NAME is three characters long, as names are in most locales:
// each byte is read only once the bytes before it proved not to end it.
inline bool three_long(const char* name) {
  return name[0] != '\0' && name[1] != '\0' && name[2] != '\0' && name[3] == '\0';
}

// "dd HH:MM:SS " at P, each field 0 to 99.
inline char* put_day_and_time(char* p, const struct tm& tm) {
  put_pair(p, static_cast<unsigned>(tm.tm_mday), ' ');
  p[2] = ' ';
  put_pair(p + 3, static_cast<unsigned>(tm.tm_hour));
  p[5] = ':';
  put_pair(p + 6, static_cast<unsigned>(tm.tm_min));
  p[8] = ':';
  put_pair(p + 9, static_cast<unsigned>(tm.tm_sec));
  p[11] = ' ';
  return p + 12;
}

// YEAR (1000 to 9999) and the line's NUL at P.
inline void put_year(char* p, unsigned year) {
  put_pair(p, hundreds(year));
  put_pair(p + 2, year - 100 * hundreds(year));
  p[4] = '\0';
}

// The default layout with names of other lengths than three, measured
// first; 0 when the line does not fit.
[[gnu::noinline]] size_t put_measured_layout(char* out, size_t size, const struct tm& tm,
                                             const char* day, const char* month, const char* zone) {
  size_t day_len = strlen(day), month_len = strlen(month), zone_len = strlen(zone);
  // " ", " ", "dd HH:MM:SS", " ", " " and "YYYY" besides the names.
  size_t len = day_len + month_len + zone_len + 19;
  if (len >= size) return 0;
  char* p = out;
  memcpy(p, day, day_len);
  p += day_len;
  *p++ = ' ';
  memcpy(p, month, month_len);
  p += month_len;
  *p++ = ' ';
  p = put_day_and_time(p, tm);
  memcpy(p, zone, zone_len);
  p += zone_len;
  *p++ = ' ';
  put_year(p, static_cast<unsigned>(tm.tm_year + 1900));
  return len;
}

// FORMAT expanded whole, the contract of quillet_format_time.
[[gnu::noinline]] size_t format_whole(char* out, size_t size, const char* format,
                                      const struct tm& tm, int64_t seconds) {
  Output o{out, size};
  if (size == 0) o.full = true;
  if (format[0] == '%' && format[1] == 's' && format[2] == '\0')
    put_decimal(o, seconds);
  else
    expand(o, format, tm, seconds);
  if (o.full) {
    errno = ERANGE;
    return 0;
  }
  out[o.len] = '\0';
  return o.len;
}

// FORMAT, one of the date program's default layouts ("%a %b %e %H:%M:%S %Z
// %Y", or with ZONE in place of %Z), written without reading it: what
// expand would write, for every record whose year has four digits and
// whose other numeric fields have at most two. Other records, and a line
// that does not fit, are left to expand.
size_t put_default_layout(char* out, size_t size, const char* format, const struct tm& tm,
                          int64_t seconds, const char* zone) {
  // The years 1000 to 9999 are the record years -900 to 8099: one
  // comparison in unsigned arithmetic, which wraps where int would not.
  if (static_cast<unsigned>(tm.tm_year) + 900u > 8999u)
    return format_whole(out, size, format, tm, seconds);
  // Fields below 64 are most records, seen at once; the others are looked
  // at one by one.
  unsigned mday = static_cast<unsigned>(tm.tm_mday), hour = static_cast<unsigned>(tm.tm_hour),
           min = static_cast<unsigned>(tm.tm_min), sec = static_cast<unsigned>(tm.tm_sec);
  if ((mday | hour | min | sec) >= 64u &&
      (mday >= 100u || hour >= 100u || min >= 100u || sec >= 100u))
    return format_whole(out, size, format, tm, seconds);
  const char* day = name(ABDAY_1, tm.tm_wday, 7);
  const char* month = name(ABMON_1, tm.tm_mon, 12);
  // Three names of three characters make a line of 28.
  if (size <= 28 || !three_long(day) || !three_long(month) || !three_long(zone)) {
    size_t len = put_measured_layout(out, size, tm, day, month, zone);
    return len != 0 ? len : format_whole(out, size, format, tm, seconds);
  }
  // Each name goes as a word of four bytes, its NUL among them, which the
  // space after it then replaces.
  memcpy(out, day, 4);
  out[3] = ' ';
  memcpy(out + 4, month, 4);
  out[7] = ' ';
  char* p = put_day_and_time(out + 8, tm);
  memcpy(p, zone, 4);
  p[3] = ' ';
  put_year(p + 4, static_cast<unsigned>(tm.tm_year + 1900));
  return 28;
}

}  // namespace

extern "C" QUILLET_API size_t quillet_format_time(char* out, size_t size, const char* format,
                                                  const struct tm* tm, int64_t seconds) {
  // The date program's two default layouts are most of its output.
  if (format[0] == '%' && format[1] == 'a' && size != 0) {
    const char* zone = nullptr;
    if (strcmp(format + 2, " %b %e %H:%M:%S %Z %Y") == 0)
      zone = tm->tm_zone != nullptr ? tm->tm_zone : "";
    else if (strcmp(format + 2, " %b %e %H:%M:%S UTC %Y") == 0)
      zone = "UTC";
    if (zone != nullptr) return put_default_layout(out, size, format, *tm, seconds, zone);
  }
  return format_whole(out, size, format, *tm, seconds);
}
