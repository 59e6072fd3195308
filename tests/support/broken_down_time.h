// Test helper: whether two broken-down times agree in every field the C
// library's conversion fills, the zone's abbreviation included.
#pragma once

#include <string.h>
#include <time.h>

namespace tessel_test {

inline bool same_tm(const struct tm& a, const struct tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec &&
         a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday && a.tm_isdst == b.tm_isdst &&
         a.tm_gmtoff == b.tm_gmtoff &&
         (a.tm_zone == nullptr || b.tm_zone == nullptr ? a.tm_zone == b.tm_zone
                                                       : strcmp(a.tm_zone, b.tm_zone) == 0);
}

}  // namespace tessel_test
