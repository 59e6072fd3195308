// Local-time conversion from a table of the zone's rules. A table holds the
// instants at which the local time type changes (the zone file's
// transitions, then the changes its closing rule text gives, or those of a
// rule text in TZ itself) and the types; a conversion is a binary search and
// a calendar computation. Everything here reproduces what the C library
// does with the same zone file or text, quirks included; what it cannot be
// sure to reproduce it leaves to localtime_r.
#include "lib/zone/zone_table.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "lib/zone/civil.h"
#include "platform/host/host_calls.h"

struct ZoneTable {
  struct Type {
    int32_t east;  // seconds east of UTC
    int32_t daylight;
    const char* name;
  };
  bool exact;
  uint16_t before_first;  // the type of instants before the first change
  uint32_t change_count;
  const int64_t* changes;
  const uint16_t* change_types;
  const Type* types;
  // For each stretch of the range (kBucketSeconds long), the number of
  // changes before it: a conversion looks only at the changes in its own
  // stretch, a few at most.
  const uint32_t* changes_before_bucket;
};

namespace {

using Type = ZoneTable::Type;

// The instants a table converts itself: about 1697 to 2242, far beyond
// what a 32-bit time reaches, and within which every computation below
// stays exact.
constexpr int64_t kRangeFirst = -(int64_t{1} << 33);
constexpr int64_t kRangeEnd = int64_t{1} << 33;

constexpr int kBucketShift = 24;  // about 194 days
constexpr size_t kBuckets = static_cast<size_t>((kRangeEnd - kRangeFirst) >> kBucketShift);

using civil::kSecondsPerDay;
// Whole weeks longer than the range's start and a day's offset: an instant
// of the range in local time, shifted by it, is positive.
constexpr int64_t kLocalShift = 14210 * 7 * kSecondsPerDay;
static_assert(kRangeFirst - 2 * kSecondsPerDay + kLocalShift >= 0, "local instants shift to positive");
// Zone files are a few kilobytes; a larger one is none we know.
constexpr off_t kLargestFile = 1 << 20;

// ---- The calendar --------------------------------------------------------

using civil::civil_from_days;
using civil::days_from_civil;
using civil::floor_divide;

static_assert(kRangeFirst / kSecondsPerDay - 2 >= civil::kFirstDay &&
                  kRangeEnd / kSecondsPerDay + 2 <= civil::kLastDay,
              "every day of the tables' range, a day's offset either side, has a date");

int64_t utc_year(int64_t t) { return civil_from_days(floor_divide(t, kSecondsPerDay)).year; }

int64_t year_start(int64_t year) { return days_from_civil(year, 1, 1) * kSecondsPerDay; }

// ---- Rule texts ----------------------------------------------------------

struct Span {
  const char* text = nullptr;
  size_t length = 0;
};

// When in the year a rule text's change falls: the n-th day of the year
// counted from 0 (29 February counted), the n-th counted from 1 without it
// ("J"), or the week-th given weekday of a month (week 5: the last).
struct ChangeRule {
  enum Kind { kDayOfYear, kJulianDay, kMonthWeekDay } kind = kDayOfYear;
  int month = 0, week = 0, day = 0;
  int32_t seconds = 0;  // the local time of day of the change; may pass 24:00 or be negative
};

struct RuleText {
  Span standard_name, daylight_name;
  int32_t standard_east = 0, daylight_east = 0;
  bool has_daylight = false;
  ChangeRule start, end;  // of daylight saving
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Three or more letters, or three or more letters, digits and signs within
// angle brackets.
bool parse_zone_name(const char** p, Span* name) {
  const char* start = *p;
  const char* q = start;
  while (is_letter(*q)) ++q;
  if (q - start >= 3) {
    *name = {start, static_cast<size_t>(q - start)};
    *p = q;
    return true;
  }
  if (*start != '<') return false;
  q = ++start;
  while (is_letter(*q) || is_digit(*q) || *q == '+' || *q == '-') ++q;
  if (*q != '>' || q - start < 3) return false;
  *name = {start, static_cast<size_t>(q - start)};
  *p = q + 1;
  return true;
}

// One to four digits. The C library reads any run of digits into 16 bits,
// and takes signs and spaces too; the texts it would read differently from
// the plain digits are left to it.
bool parse_number(const char** p, int* value) {
  const char* q = *p;
  int v = 0;
  while (is_digit(*q)) {
    if (q - *p == 4) return false;
    v = v * 10 + (*q - '0');
    ++q;
  }
  if (q == *p) return false;
  *value = v;
  *p = q;
  return true;
}

// hh[:mm[:ss]]. A colon must be followed by digits.
bool parse_clock(const char** p, int* hours, int* minutes, int* seconds) {
  *minutes = *seconds = 0;
  if (!parse_number(p, hours)) return false;
  if (**p != ':') return true;
  ++*p;
  if (!parse_number(p, minutes)) return false;
  if (**p != ':') return true;
  ++*p;
  return parse_number(p, seconds);
}

// [+-]hh[:mm[:ss]], west of UTC when positive, as seconds east. Each part is
// held to its largest value (24 hours, 59 minutes, 59 seconds).
bool parse_offset(const char** p, int32_t* east) {
  int32_t sign = -1;
  if (**p == '-' || **p == '+') {
    sign = **p == '-' ? 1 : -1;
    ++*p;
  }
  int hours, minutes, seconds;
  if (!parse_clock(p, &hours, &minutes, &seconds)) return false;
  *east = sign * (std::min(seconds, 59) + std::min(minutes, 59) * 60 + std::min(hours, 24) * 3600);
  return true;
}

// ",date[/time]". A missing comma is tolerated; for the end of daylight
// saving, a missing rule is the first Sunday of November. The time is
// 02:00 unless given, and is not held to any range.
bool parse_change(const char** p, ChangeRule* rule, bool is_end) {
  const char* q = *p;
  if (*q == ',') ++q;
  if (*q == 'J' || is_digit(*q)) {
    bool julian = *q == 'J';
    if (julian) ++q;
    rule->kind = julian ? ChangeRule::kJulianDay : ChangeRule::kDayOfYear;
    if (!parse_number(&q, &rule->day) || rule->day > 365 || (julian && rule->day == 0))
      return false;
  } else if (*q == 'M') {
    ++q;
    rule->kind = ChangeRule::kMonthWeekDay;
    if (!parse_number(&q, &rule->month) || *q++ != '.' || !parse_number(&q, &rule->week) ||
        *q++ != '.' || !parse_number(&q, &rule->day))
      return false;
    if (rule->month < 1 || rule->month > 12 || rule->week < 1 || rule->week > 5 || rule->day > 6)
      return false;
  } else if (*q == '\0' && is_end) {
    *rule = {ChangeRule::kMonthWeekDay, 11, 1, 0, 0};
  } else {
    return false;
  }
  if (*q == '/') {
    ++q;
    bool negative = *q == '-';
    if (negative) ++q;
    int hours, minutes, seconds;
    if (!parse_clock(&q, &hours, &minutes, &seconds)) return false;
    rule->seconds = (negative ? -1 : 1) * (hours * 3600 + minutes * 60 + seconds);
  } else if (*q != '\0' && *q != ',') {
    return false;
  } else {
    rule->seconds = 2 * 3600;
  }
  *p = q;
  return true;
}

// A rule text as the C library reads it: "std offset [dst [offset]
// ,start[/time],end[/time]]", or a name alone, which is UTC under that
// name. False for a text it might read otherwise: a name it rejects, a
// daylight-saving name without rules (for which it reads a rules file of
// its own), anything left over.
bool parse_rule_text(const char* p, RuleText* rules) {
  if (!parse_zone_name(&p, &rules->standard_name)) return false;
  if (*p == '\0') return true;
  if (*p != '+' && *p != '-' && !is_digit(*p)) return false;
  if (!parse_offset(&p, &rules->standard_east)) return false;
  rules->daylight_east = rules->standard_east;
  if (*p == '\0') return true;
  if (!parse_zone_name(&p, &rules->daylight_name)) return false;
  if (*p == '+' || *p == '-' || is_digit(*p)) {
    if (!parse_offset(&p, &rules->daylight_east)) return false;
  } else {
    rules->daylight_east = rules->standard_east + 3600;
  }
  if (*p == '\0' || (p[0] == ',' && p[1] == '\0')) return false;
  if (!parse_change(&p, &rules->start, false) || !parse_change(&p, &rules->end, true))
    return false;
  rules->has_daylight = true;
  return *p == '\0';
}

// The instant of a change in YEAR. Years up to 1970 count from 1970-01-01
// (while their leap day and weekdays are their own): the C library's way,
// kept, since the table must give what it gives.
int64_t change_instant(const ChangeRule& rule, int32_t east, int year) {
  bool leap = civil::is_leap_year(year);
  int64_t new_year = year > 1970 ? days_from_civil(year, 1, 1) : 0;
  int64_t t = new_year * kSecondsPerDay;
  switch (rule.kind) {
    case ChangeRule::kJulianDay:
      t += (rule.day - 1) * kSecondsPerDay;
      if (rule.day >= 60 && leap) t += kSecondsPerDay;
      break;
    case ChangeRule::kDayOfYear:
      t += rule.day * kSecondsPerDay;
      break;
    case ChangeRule::kMonthWeekDay: {
      unsigned month = static_cast<unsigned>(rule.month);
      int64_t first_of_month = days_from_civil(year, month, 1);
      int month_length = static_cast<int>(days_from_civil(year, month + 1, 1) - first_of_month);
      t += civil::day_of_year(year, month, 1) * kSecondsPerDay;
      int day = rule.day - civil::weekday_from_days(first_of_month);
      if (day < 0) day += 7;
      for (int week = 1; week < rule.week; ++week) {
        if (day + 7 >= month_length) break;
        day += 7;
      }
      t += day * kSecondsPerDay;
      break;
    }
  }
  return t - east + rule.seconds;
}

// Whether daylight saving is in force at T: the changes are those of T's
// year in UTC. Where the start comes after the end, daylight saving spans
// the turn of the year.
bool daylight_at(const RuleText& rules, int64_t t) {
  if (!rules.has_daylight) return false;
  int year = static_cast<int>(utc_year(t));
  int64_t start = change_instant(rules.start, rules.standard_east, year);
  int64_t end = change_instant(rules.end, rules.daylight_east, year);
  return start > end ? (t < end || t >= start) : (t >= start && t < end);
}

// ---- Zone files ----------------------------------------------------------

uint32_t read_u32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

int64_t read_i64(const uint8_t* p) {
  return static_cast<int64_t>(uint64_t{read_u32(p)} << 32 | read_u32(p + 4));
}

struct ZoneFile {
  uint32_t time_count = 0, type_count = 0, char_count = 0;
  int time_width = 4;
  const uint8_t* times = nullptr;
  const uint8_t* time_types = nullptr;
  const uint8_t* types = nullptr;  // six bytes each: offset, daylight flag, name index
  const char* names = nullptr;
  const char* rule = nullptr;  // the closing rule text, NUL-less
  size_t rule_length = 0;

  int64_t time(uint32_t i) const {
    return time_width == 8 ? read_i64(times + 8 * i)
                           : static_cast<int32_t>(read_u32(times + 4 * i));
  }
  int32_t east(uint32_t type) const { return static_cast<int32_t>(read_u32(types + 6 * type)); }
  int daylight(uint32_t type) const { return types[6 * type + 4]; }
  unsigned name_index(uint32_t type) const { return types[6 * type + 5]; }
};

struct Header {
  uint8_t version;
  uint32_t ut_count, std_count, leap_count, time_count, type_count, char_count;
};

bool read_header(const uint8_t* data, size_t size, size_t at, Header* h) {
  if (size < at || size - at < 44 || memcmp(data + at, "TZif", 4) != 0) return false;
  const uint8_t* p = data + at;
  h->version = p[4];
  h->ut_count = read_u32(p + 20);
  h->std_count = read_u32(p + 24);
  h->leap_count = read_u32(p + 28);
  h->time_count = read_u32(p + 32);
  h->type_count = read_u32(p + 36);
  h->char_count = read_u32(p + 40);
  return true;
}

uint64_t data_size(const Header& h, int width) {
  return uint64_t{h.time_count} * (width + 1) + uint64_t{h.type_count} * 6 + h.char_count +
         uint64_t{h.leap_count} * (width + 4) + h.std_count + h.ut_count;
}

// The file's data as the C library uses it: the 64-bit section of a file
// of version 2 or later, with its closing rule text; the 32-bit one of a
// file of the first version. False for anything the C library might read
// otherwise or reject: leap seconds, indexes out of range, transitions out
// of order, a rule text not between two newlines.
bool parse_zone_file(const uint8_t* data, size_t size, ZoneFile* zone) {
  Header h;
  if (!read_header(data, size, 0, &h)) return false;
  size_t at = 44;
  if (h.version != 0) {
    if (h.version < '2' || h.version > '4') return false;
    uint64_t skip = data_size(h, 4);
    if (skip > size) return false;
    if (!read_header(data, size, at + skip, &h)) return false;
    at += skip + 44;
    zone->time_width = 8;
  }
  if (h.leap_count != 0 || h.type_count == 0 || h.type_count > 256 || h.char_count == 0 ||
      h.std_count > h.type_count || h.ut_count > h.type_count)
    return false;
  uint64_t used = data_size(h, zone->time_width);
  if (used > size - at) return false;
  zone->time_count = h.time_count;
  zone->type_count = h.type_count;
  zone->char_count = h.char_count;
  zone->times = data + at;
  zone->time_types = zone->times + size_t{h.time_count} * zone->time_width;
  zone->types = zone->time_types + h.time_count;
  zone->names = reinterpret_cast<const char*>(zone->types + size_t{h.type_count} * 6);
  if (zone->names[h.char_count - 1] != '\0') return false;
  for (uint32_t i = 0; i < h.time_count; ++i) {
    if (zone->time_types[i] >= h.type_count) return false;
    if (i > 0 && zone->time(i) <= zone->time(i - 1)) return false;
  }
  for (uint32_t type = 0; type < h.type_count; ++type) {
    int32_t east = zone->east(type);
    if (zone->daylight(type) > 1 || zone->name_index(type) >= h.char_count ||
        east <= -kSecondsPerDay || east >= kSecondsPerDay)
      return false;
  }
  if (zone->time_width == 8) {
    const char* rest = reinterpret_cast<const char*>(data + at + used);
    size_t length = size - at - used;
    if (length < 2 || rest[0] != '\n' || rest[length - 1] != '\n') return false;
    zone->rule = rest + 1;
    zone->rule_length = length - 2;
    if (memchr(zone->rule, '\n', zone->rule_length) != nullptr ||
        memchr(zone->rule, '\0', zone->rule_length) != nullptr)
      return false;
  }
  return true;
}

enum class FileRead { read, missing, unsure };

// The whole file at PATH into a new block (*DATA, *SIZE). Missing: no file
// by that name, so that the C library reads TZ as a rule text too.
FileRead read_file(const char* path, uint8_t** data, size_t* size) {
  int fd = host().open(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::missing : FileRead::unsure;
  FileRead result = FileRead::unsure;
  struct stat status;
  if (host().fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
      status.st_size <= kLargestFile) {
    size_t length = static_cast<size_t>(status.st_size);
    auto* block = static_cast<uint8_t*>(host().malloc(length));
    size_t done = 0;
    while (block != nullptr && done < length) {
      ssize_t n = host().read(fd, block + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (block != nullptr && done == length) {
      *data = block;
      *size = length;
      result = FileRead::read;
    } else {
      host().free(block);
    }
  }
  host().close(fd);
  return result;
}

// ---- Zone names ----------------------------------------------------------

// The abbreviations that records carry in tm_zone, one copy of each for the
// life of the process, as the C library keeps its own: a record stays
// readable after the table it came from is freed. They grow only with the
// distinct names seen. Kept outside the host table's allocations, since no
// call ever gives them back.
struct InternedName {
  InternedName* next;
  size_t length;
  char* text() { return reinterpret_cast<char*>(this + 1); }
};

std::mutex names_lock;
InternedName** name_buckets = nullptr;  // under the lock, as the two below
size_t name_bucket_count = 0, name_count = 0;

uint64_t name_hash(const char* text, size_t length) {
  uint64_t hash = 14695981039346656037u;
  for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<uint8_t>(text[i])) * 1099511628211u;
  return hash;
}

// Doubles the buckets; on failure the chains just grow longer.
void grow_name_buckets() {
  size_t count = name_bucket_count == 0 ? 64 : 2 * name_bucket_count;
  auto* buckets = static_cast<InternedName**>(calloc(count, sizeof(InternedName*)));
  if (buckets == nullptr) return;
  for (size_t i = 0; i < name_bucket_count; ++i) {
    for (InternedName* e = name_buckets[i]; e != nullptr;) {
      InternedName* next = e->next;
      InternedName** chain = &buckets[name_hash(e->text(), e->length) % count];
      e->next = *chain;
      *chain = e;
      e = next;
    }
  }
  free(name_buckets);
  name_buckets = buckets;
  name_bucket_count = count;
}

// NAME's lasting copy; null when memory runs out.
const char* intern_name(Span name) {
  std::lock_guard<std::mutex> lock(names_lock);
  if (name_count >= name_bucket_count) grow_name_buckets();
  if (name_bucket_count == 0) return nullptr;
  InternedName** chain = &name_buckets[name_hash(name.text, name.length) % name_bucket_count];
  for (InternedName* e = *chain; e != nullptr; e = e->next) {
    if (e->length == name.length &&
        (name.length == 0 || memcmp(e->text(), name.text, name.length) == 0))
      return e->text();
  }
  auto* entry = static_cast<InternedName*>(malloc(sizeof(InternedName) + name.length + 1));
  if (entry == nullptr) return nullptr;
  entry->length = name.length;
  if (name.length > 0) memcpy(entry->text(), name.text, name.length);
  entry->text()[name.length] = '\0';
  entry->next = *chain;
  *chain = entry;
  ++name_count;
  return entry->text();
}

// ---- Building a table ----------------------------------------------------

ZoneTable* unsure_table() {
  auto* table = static_cast<ZoneTable*>(host().malloc(sizeof(ZoneTable)));
  if (table != nullptr) *table = ZoneTable{false, 0, 0, nullptr, nullptr, nullptr, nullptr};
  return table;
}

// The table under construction, in one block: the changes, their types
// and the types.
struct Builder {
  ZoneTable* table = nullptr;
  int64_t* changes = nullptr;
  uint16_t* change_types = nullptr;
  Type* types = nullptr;
  uint32_t* changes_before_bucket = nullptr;
  size_t change_count = 0;

  // The changes are followed by one at the end of time, which no instant
  // reaches: a conversion scans them without checking the count.
  bool allocate(size_t change_capacity, size_t type_capacity) {
    size_t bytes = sizeof(ZoneTable) + (change_capacity + 1) * sizeof(int64_t) +
                   type_capacity * sizeof(Type) + kBuckets * sizeof(uint32_t) +
                   change_capacity * sizeof(uint16_t);
    auto* block = static_cast<char*>(host().malloc(bytes));
    if (block == nullptr) return false;
    table = reinterpret_cast<ZoneTable*>(block);
    changes = reinterpret_cast<int64_t*>(block + sizeof(ZoneTable));
    types = reinterpret_cast<Type*>(changes + change_capacity + 1);
    changes_before_bucket = reinterpret_cast<uint32_t*>(types + type_capacity);
    change_types = reinterpret_cast<uint16_t*>(changes_before_bucket + kBuckets);
    return true;
  }
  void add_change(int64_t at, uint16_t type) {
    changes[change_count] = at;
    change_types[change_count] = type;
    ++change_count;
  }
  // A change to the type already in force is none.
  void add_change_merged(int64_t at, uint16_t type) {
    if (change_count == 0 || change_types[change_count - 1] != type) add_change(at, type);
  }
  ZoneTable* finish(uint16_t before_first) {
    changes[change_count] = INT64_MAX;
    size_t before = 0;
    for (size_t bucket = 0; bucket < kBuckets; ++bucket) {
      int64_t start = kRangeFirst + (static_cast<int64_t>(bucket) << kBucketShift);
      while (changes[before] < start) ++before;
      changes_before_bucket[bucket] = static_cast<uint32_t>(before);
    }
    *table = ZoneTable{true,  before_first, static_cast<uint32_t>(change_count), changes,
                       change_types, types, changes_before_bucket};
    return table;
  }
};

// Room for the changes of a rule text from FROM to the end of the range:
// a year's turn and two changes a year.
size_t rule_change_capacity(int64_t from) {
  from = std::max(from, kRangeFirst);
  if (from >= kRangeEnd) return 1;
  return 3 * static_cast<size_t>(utc_year(kRangeEnd - 1) - utc_year(from) + 1) + 1;
}

// Adds the rule text's types at FIRST_TYPE (standard) and the next
// (daylight saving), and its changes from FROM to the end of the range.
// False when memory runs out.
bool add_rule_changes(Builder* b, const RuleText& rules, uint16_t first_type, int64_t from) {
  const char* standard_name = intern_name(rules.standard_name);
  const char* daylight_name = intern_name(rules.daylight_name);
  if (standard_name == nullptr || daylight_name == nullptr) return false;
  b->types[first_type] = {rules.standard_east, 0, standard_name};
  b->types[first_type + 1] = {rules.daylight_east, 1, daylight_name};
  auto type_at = [&](int64_t t) {
    return static_cast<uint16_t>(first_type + (daylight_at(rules, t) ? 1 : 0));
  };
  int64_t start = std::max(from, kRangeFirst);
  if (start >= kRangeEnd) {
    b->add_change(from, first_type);
    return true;
  }
  b->add_change(from, type_at(start));
  if (!rules.has_daylight) return true;
  for (int64_t year = utc_year(start);; ++year) {
    int64_t low = std::max(start, year_start(year));
    int64_t high = std::min(kRangeEnd, year_start(year + 1));
    if (low >= high) break;
    int y = static_cast<int>(year);
    int64_t points[3] = {low, change_instant(rules.start, rules.standard_east, y),
                         change_instant(rules.end, rules.daylight_east, y)};
    std::sort(points, points + 3);
    for (int64_t at : points) {
      if (at >= low && at < high) b->add_change_merged(at, type_at(at));
    }
  }
  return true;
}

ZoneTable* table_from_rule_text(const char* text) {
  RuleText rules;
  if (!parse_rule_text(text, &rules)) return unsure_table();
  Builder b;
  if (!b.allocate(rule_change_capacity(kRangeFirst), 2)) return nullptr;
  if (!add_rule_changes(&b, rules, 0, kRangeFirst)) {
    host().free(b.table);
    return nullptr;
  }
  return b.finish(0);
}

ZoneTable* table_from_zone_file(const ZoneFile& zone) {
  char rule_text[256];
  RuleText rules;
  bool has_rule = zone.rule != nullptr && zone.rule_length > 0;
  if (has_rule) {
    if (zone.rule_length >= sizeof rule_text) return unsure_table();
    memcpy(rule_text, zone.rule, zone.rule_length);
    rule_text[zone.rule_length] = '\0';
    if (!parse_rule_text(rule_text, &rules)) return unsure_table();
  }
  // Without transitions the rule text is never consulted.
  if (zone.time_count == 0) has_rule = false;
  int64_t last = zone.time_count > 0 ? zone.time(zone.time_count - 1) : 0;
  Builder b;
  if (!b.allocate(zone.time_count + (has_rule ? rule_change_capacity(last) : 0),
                  zone.type_count + 2))
    return nullptr;
  for (uint32_t type = 0; type < zone.type_count; ++type) {
    const char* name = zone.names + zone.name_index(type);
    const char* kept_name = intern_name({name, strlen(name)});
    if (kept_name == nullptr) {
      host().free(b.table);
      return nullptr;
    }
    b.types[type] = {zone.east(type), zone.daylight(type), kept_name};
  }
  // From the last transition on, the rule text decides.
  uint32_t kept = has_rule ? zone.time_count - 1 : zone.time_count;
  for (uint32_t i = 0; i < kept; ++i) b.add_change(zone.time(i), zone.time_types[i]);
  if (has_rule && !add_rule_changes(&b, rules, static_cast<uint16_t>(zone.type_count), last)) {
    host().free(b.table);
    return nullptr;
  }
  // Before the first transition (or always, without any): the first
  // standard-time type, else the first type.
  uint16_t before_first = 0;
  while (before_first < zone.type_count && zone.daylight(before_first) != 0) ++before_first;
  if (before_first == zone.type_count) before_first = 0;
  return b.finish(before_first);
}

bool same_text(const char* a, const char* b) {
  return a == nullptr || b == nullptr ? a == b : strcmp(a, b) == 0;
}

char* copy_text(const char* text) {
  size_t length = strlen(text) + 1;
  auto* copy = static_cast<char*>(host().malloc(length));
  if (copy != nullptr) memcpy(copy, text, length);
  return copy;
}

// The cache of zone_table_for: the tables of the last few values, the one
// asked for longest ago making room for a new one.
struct CachedTable {
  bool used = false;
  char* tz = nullptr;
  char* tzdir = nullptr;
  ZoneTable* table = nullptr;
  uint64_t asked = 0;
};
constexpr int kCachedTables = 8;
std::mutex cache_lock;
// Counts the tables freed, so that a caller keeping a table between calls
// can tell that it may be gone.
std::atomic<unsigned> evictions{0};
CachedTable cache[kCachedTables];
uint64_t cache_clock = 0;

}  // namespace

ZoneTable* zone_table_build(const char* tz) {
  // A set-user-id process: the C library refuses some names there.
  if (getauxval(AT_SECURE) != 0) return unsure_table();
  // The C library's own choices: the default file when TZ is unset, the
  // file "Universal" for an empty value, and a leading colon dropped.
  const char* name = tz == nullptr ? "/etc/localtime" : *tz == '\0' ? "Universal" : tz;
  if (*name == ':') ++name;
  if (*name == '\0') return unsure_table();
  char path[4096];
  if (*name == '/') {
    if (strlen(name) >= sizeof path) return unsure_table();
    strcpy(path, name);
  } else {
    const char* directory = host().getenv("TZDIR");
    if (directory == nullptr || *directory == '\0') directory = "/usr/share/zoneinfo";
    size_t d = strlen(directory), n = strlen(name);
    if (d + 1 + n >= sizeof path) return unsure_table();
    memcpy(path, directory, d);
    path[d] = '/';
    memcpy(path + d + 1, name, n + 1);
  }
  uint8_t* data = nullptr;
  size_t size = 0;
  switch (read_file(path, &data, &size)) {
    case FileRead::read: {
      ZoneFile zone;
      ZoneTable* table = parse_zone_file(data, size, &zone) ? table_from_zone_file(zone)
                                                             : unsure_table();
      host().free(data);
      return table;
    }
    case FileRead::missing:
      // With TZ unset and no default file, the C library takes UTC; rare
      // enough to leave to it.
      if (tz == nullptr) return unsure_table();
      return table_from_rule_text(name);
    case FileRead::unsure:
      break;
  }
  return unsure_table();
}

void zone_table_free(ZoneTable* table) { host().free(table); }

const ZoneTable* zone_table_for(const char* tz) {
  const char* tzdir = host().getenv("TZDIR");
  std::lock_guard<std::mutex> lock(cache_lock);
  ++cache_clock;
  CachedTable* oldest = &cache[0];
  for (CachedTable& entry : cache) {
    if (entry.used && same_text(entry.tz, tz) && same_text(entry.tzdir, tzdir)) {
      entry.asked = cache_clock;
      return entry.table;
    }
    if (!entry.used || (oldest->used && entry.asked < oldest->asked)) oldest = &entry;
  }
  ZoneTable* table = zone_table_build(tz);
  char* tz_copy = tz != nullptr ? copy_text(tz) : nullptr;
  char* tzdir_copy = tzdir != nullptr ? copy_text(tzdir) : nullptr;
  if (table == nullptr || (tz != nullptr && tz_copy == nullptr) ||
      (tzdir != nullptr && tzdir_copy == nullptr)) {
    // Out of memory: the C library converts, and nothing is kept.
    zone_table_free(table);
    host().free(tz_copy);
    host().free(tzdir_copy);
    return nullptr;
  }
  // No conversion can be using the evicted table: its TZ value was given
  // up eight values ago, and TZ may not change while another thread
  // converts.
  if (oldest->used) {
    evictions.fetch_add(1, std::memory_order_release);
    zone_table_free(oldest->table);
    host().free(oldest->tz);
    host().free(oldest->tzdir);
  }
  *oldest = CachedTable{true, tz_copy, tzdir_copy, table, cache_clock};
  return table;
}

unsigned zone_table_evictions() { return evictions.load(std::memory_order_acquire); }

void zone_table_forget_all() {
  std::lock_guard<std::mutex> lock(cache_lock);
  evictions.fetch_add(1, std::memory_order_release);
  for (CachedTable& entry : cache) {
    if (!entry.used) continue;
    zone_table_free(entry.table);
    host().free(entry.tz);
    host().free(entry.tzdir);
    entry = CachedTable{};
  }
}

bool zone_table_is_exact(const ZoneTable* table) { return table != nullptr && table->exact; }

size_t zone_table_changes(const ZoneTable* table, const int64_t** times) {
  *times = table != nullptr ? table->changes : nullptr;
  return table != nullptr ? table->change_count : 0;
}

namespace {

bool converts_itself(const ZoneTable* table, int64_t t) {
  return table != nullptr && table->exact && t >= kRangeFirst && t < kRangeEnd;
}

// The type in force at T, which the table converts itself: the changes up
// to T are those before its stretch, and those of its stretch up to T.
const Type& type_at(const ZoneTable* table, int64_t t) {
  size_t passed = table->changes_before_bucket[(t - kRangeFirst) >> kBucketShift];
  // A stretch holds one change or none in most zones: the first is passed
  // without a branch, which instants on either side of it would mispredict.
  passed += table->changes[passed] <= t ? 1 : 0;
  while (table->changes[passed] <= t) ++passed;
  return table->types[passed == 0 ? table->before_first : table->change_types[passed - 1]];
}

}  // namespace

bool zone_local_offset(const ZoneTable* table, int64_t t, int64_t* east, bool* daylight) {
  if (!converts_itself(table, t)) {
    struct tm tm;
    if (!zone_local_time(table, t, &tm)) return false;
    *east = tm.tm_gmtoff;
    *daylight = tm.tm_isdst > 0;
    return true;
  }
  const Type& type = type_at(table, t);
  *east = type.east;
  *daylight = type.daylight > 0;
  return true;
}

bool zone_local_time(const ZoneTable* table, int64_t t, struct tm* out) {
  if (!converts_itself(table, t)) {
    time_t value = static_cast<time_t>(t);
    return localtime_r(&value, out) != nullptr;
  }
  const Type& type = type_at(table, t);
  // Shifted by whole days to a positive count, so that the day and the
  // time of day come from unsigned divisions.
  uint64_t shifted = static_cast<uint64_t>(t + type.east + kLocalShift);
  uint64_t day = shifted / kSecondsPerDay;
  uint32_t seconds = static_cast<uint32_t>(shifted % kSecondsPerDay);
  civil::set_calendar_fields(out, static_cast<int64_t>(day) - kLocalShift / kSecondsPerDay,
                             seconds);
  out->tm_isdst = type.daylight;
  out->tm_gmtoff = type.east;
  out->tm_zone = type.name;
  return true;
}

namespace {

// Every instant whose clock reads a given moment lies within this distance
// of it: a rule text's offset reaches 24:59:59, and its daylight saving an
// hour more.
constexpr int64_t kWallReach = 26 * 3600;

// Each stretch of one type around WALL, in order: where WALL falls in the
// stretch's readings it is shown; the first stretch that starts past WALL
// after one that ended before it is a jump over it.
void read_wall_from_table(const ZoneTable* table, int64_t wall, WallReading* out) {
  int64_t low = wall - kWallReach, high = wall + kWallReach;
  size_t next = table->changes_before_bucket[(low - kRangeFirst) >> kBucketShift];
  while (table->changes[next] <= low) ++next;
  uint16_t type = next == 0 ? table->before_first : table->change_types[next - 1];
  int64_t start = low;
  bool entered = false;
  int64_t last_reading = INT64_MIN;  // of the stretch before
  *out = WallReading{false, 0, 0, 0};
  for (;;) {
    int64_t end = table->changes[next] < high ? table->changes[next] : high;
    int64_t east = table->types[type].east;
    if (start + east <= wall && wall < end + east) {
      if (!entered) *out = WallReading{true, wall - east, east, 0};
      entered = true;
      out->shown = true;
      out->last = wall - east;
    } else if (!entered && start + east > wall && last_reading < wall) {
      *out = WallReading{false, start, east, 0};
      entered = true;
    }
    if (end >= high) break;
    last_reading = end - 1 + east;
    start = end;
    type = table->change_types[next++];
  }
}

// T's wall clock as seconds, from its broken-down local time (which, where
// the zone counts leap seconds, is not T plus its offset).
bool reading_at(const ZoneTable* table, int64_t t, int64_t* reading) {
  struct tm tm;
  if (!zone_local_time(table, t, &tm)) return false;
  *reading = civil::tm_seconds(tm);
  return true;
}

bool offset_at(const ZoneTable* table, int64_t t, int64_t* east) {
  int64_t reading;
  if (!reading_at(table, t, &reading)) return false;
  *east = reading - t;
  return true;
}

// Without the table's changes: the offsets seen at both ends of the reach,
// and those seen where each of them would put WALL, until no new one
// appears; an offset that puts WALL where it is in force shows it. Where
// none does, the jump is found by halving.
bool read_wall_from_library(const ZoneTable* table, int64_t wall, WallReading* out) {
  constexpr int kMostOffsets = 8;
  int64_t offsets[kMostOffsets];
  int count = 0;
  auto add = [&](int64_t east) {
    for (int i = 0; i < count; ++i) {
      if (offsets[i] == east) return;
    }
    if (count < kMostOffsets) offsets[count++] = east;
  };
  int64_t east;
  if (!offset_at(table, wall - kWallReach, &east)) return false;
  add(east);
  if (!offset_at(table, wall + kWallReach, &east)) return false;
  add(east);
  bool shown = false;
  int64_t first = 0, east_at_first = 0, last = 0;
  for (int i = 0; i < count; ++i) {
    int64_t t = wall - offsets[i];
    if (!offset_at(table, t, &east)) return false;
    if (east != offsets[i]) {
      add(east);
      continue;
    }
    if (!shown || t < first) first = t, east_at_first = east;
    if (!shown || t > last) last = t;
    shown = true;
  }
  if (shown) {
    *out = WallReading{true, first, east_at_first, last};
    return true;
  }
  int64_t low = wall - kWallReach, high = wall + kWallReach;  // reads before WALL, and past it
  while (high - low > 1) {
    int64_t middle = low + (high - low) / 2, reading;
    if (!reading_at(table, middle, &reading)) return false;
    (reading >= wall ? high : low) = middle;
  }
  if (!offset_at(table, high, &east)) return false;
  *out = WallReading{false, high, east, 0};
  return true;
}

}  // namespace

bool zone_read_wall(const ZoneTable* table, int64_t wall, WallReading* out) {
  if (table != nullptr && table->exact && wall - kWallReach >= kRangeFirst &&
      wall + kWallReach < kRangeEnd) {
    read_wall_from_table(table, wall, out);
    return true;
  }
  return read_wall_from_library(table, wall, out);
}
