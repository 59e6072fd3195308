/* quillet.h -- the public interface of libquillet, the date program's
 * support library: setting the system clock, converting a time to local
 * time and formatting a broken-down time. The library's other services are libtessel's exports.
 *
 * Plain C functions, exported at version QUILLET_1; the header compiles as
 * C and as C++. Date-time values are int32_t seconds since 1970-01-01
 * 00:00:00 UTC.                                                            */
#ifndef QUILLET_H
#define QUILLET_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#define QUILLET_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ==== Clock ===============================================================
 * Changing the clock needs the system's time privilege; without it the call
 * fails with EPERM and nothing changes.                                    */

/* Set the system's real-time clock to *SECONDS; 0 on success, -1 with errno
   on failure.                                                              */
QUILLET_API int quillet_set_clock(const int32_t *seconds);

/* ==== Local time ==========================================================
 * The zone is the one TZ names, read once per TZ value.                    */

/* The broken-down local time of SECONDS, every field as localtime_r gives it
   (tm_gmtoff and tm_zone included); 0, or -1 when OUT is null or the time
   cannot be converted.                                                     */
QUILLET_API int quillet_local_time(int32_t seconds, struct tm *out);

/* ==== Time formatter ======================================================
 * Directives: %% a b h A B c d D e H I j k l m M n p r s S t T U w W x X y
 * Y Z. Numeric fields are padded with zeros (%e %k %l with spaces) to their
 * width; "-" after the "%" drops the padding, "_" pads with spaces. Names
 * and the layouts of %c %r %x %X follow the current locale. %Z is the zone
 * abbreviation the conversion recorded (tm_zone), or nothing. %s counts
 * from the fields and tm_gmtoff, so it is right for local and UTC records
 * alike, and for a record whose day and seconds are not normalised (day 1
 * plus a count of days, seconds up to a day's). Other directives mean what
 * they mean to strftime.                                                  */

/* Expand FORMAT for *TM into OUT (SIZE bytes, NUL included) and return the
   length without the NUL. When the expansion does not fit, return 0 and set
   errno to ERANGE (the contents of OUT are then unspecified); an empty
   expansion returns 0 and leaves errno alone.                              */
QUILLET_API size_t quillet_format_time(char *out, size_t size, const char *format,
                                       const struct tm *tm);

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_H */
