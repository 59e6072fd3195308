/* quillet.h -- the public interface of libquillet, the date program's
 * support library: setting the system clock and formatting a time. Its
 * other services, the local-time conversion among them
 * (tessel_local_time), are libtessel's exports.
 *
 * Plain C functions, exported at version QUILLET_2 of libquillet.so.2; the
 * header compiles as C and as C++. Date-time values are int64_t seconds
 * since 1970-01-01 00:00:00 UTC, negative before it.                       */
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

/* Set the system's real-time clock to *SECONDS, the whole 64-bit value; 0
   on success, -1 with errno on failure (EINVAL for a time the system's clock
   does not take: Linux takes none before 1970).                           */
QUILLET_API int quillet_set_clock(const int64_t *seconds);

/* ==== Time formatter ======================================================
 * Directives: %% a b h A B c d D e H I j k l m M n p r s S t T U w W x X y
 * Y Z. Numeric fields are padded with zeros (%e %k %l with spaces) to their
 * width; "-" after the "%" drops the padding, "_" pads with spaces. Names
 * and the layouts of %c %r %x %X follow the current locale. %Z is the zone
 * abbreviation the conversion recorded (tm_zone), or nothing. %s is
 * SECONDS, the instant itself, negative before 1970 and beyond 32 bits as
 * it comes; no field of the record is read for it, so it is the same in
 * every zone, leap-second zones included, and a format of %s alone may come
 * with any record. %Y is the year in full, without padding (years before
 * 1000 have fewer than four digits); %y its last two digits. Other
 * directives mean what they mean to strftime.                             */

/* Expand FORMAT for *TM, the broken-down form of the instant SECONDS, into
   OUT (SIZE bytes, NUL included) and return the length without the NUL.
   When the expansion does not fit, return 0 and set errno to ERANGE (the
   contents of OUT are then unspecified); an empty expansion returns 0 and
   leaves errno alone.                                                      */
QUILLET_API size_t quillet_format_time(char *out, size_t size, const char *format,
                                       const struct tm *tm, int64_t seconds);

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_H */
