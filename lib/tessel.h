/* tessel.h -- the public interface of libtessel, the corvale common library.
 *
 * Plain C functions and records, exported at version TESSEL_1. The header
 * compiles as C and as C++ and may be included together with the system
 * headers: where glibc declares a function of the same name, the prototype
 * here is compatible with glibc's. A program linked against libtessel binds
 * these names to the library; other libraries in the process keep glibc's.
 *
 * Unless a family says otherwise: texts are NUL-terminated; a new text or
 * block that a function returns comes from malloc and the caller frees it;
 * the library never translates its messages and is not thread-safe.        */
#ifndef TESSEL_H
#define TESSEL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>
#include <time.h>
#include <getopt.h>  /* struct option, the long-option record */
#include <fnmatch.h> /* the FNM_ flags that fnmatch shares with glibc */

#define TESSEL_API __attribute__((visibility("default")))

#ifndef __THROW
#define __THROW
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ==== Program name, diagnostics, allocation, path spelling =============
 * Diagnostics are one English line on standard error: "NAME: message",
 * then ": system text" for a non-zero error number. Allocation never fails
 * to the caller: it ends the process with status 1 after
 * "NAME: Memory exhausted".                                               */

/* Store NAME (not copied; keep it alive) as the prefix of every diagnostic. */
TESSEL_API void set_program_name(const char *name);
/* Flush stdout, print "NAME: FORMAT...[: strerror(ERRNUM)]\n" to stderr and
   end the process with STATUS when STATUS is non-zero. Before
   set_program_name was called, NAME is the process's invocation name as the
   system recorded it (program_invocation_name), or "tessel" if it has none. */
TESSEL_API void error(int status, int errnum, const char *format, ...)
    __attribute__((__format__(__printf__, 3, 4)));
/* A new block of at least SIZE bytes (SIZE 0 included); never NULL.         */
TESSEL_API void *xmalloc(size_t size);
/* BLOCK resized to SIZE bytes, possibly moved; NULL BLOCK is xmalloc(SIZE). */
TESSEL_API void *xrealloc(void *block, size_t size);
/* A new copy of TEXT.                                                        */
TESSEL_API char *xstrdup(const char *text);
/* NAME itself, or for a bare drive ("C:") a new text NAME + "." ("C:.").
   Compare the result with NAME to know whether to free it.                  */
TESSEL_API char *fix_colon(char *name);
/* Turn every backslash of NAME into a slash, in place.                      */
TESSEL_API void UnixFileName(char *name);

/* ==== Option scanner =====================================================
 * getopt, getopt_long and getopt_long_only scan one argument vector per scan
 * (optind = 0 restarts) and may reorder its pointers, never the texts. The
 * long-option record is glibc's struct option { name, has_arg, flag, val };
 * has_arg is no_argument, required_argument or optional_argument. Results: an
 * option letter or a record's val, 0 when the record's flag took val, 1 for an
 * operand in return-in-order mode ("-" first), '?' or ':' for an error (with a
 * diagnostic on stderr when opterr is non-zero), -1 at the end of the options,
 * optind then indexing the first operand. No memory is allocated.
 * C callers built with strict POSIX macros (no _GNU_SOURCE) get glibc's
 * getopt renamed to __posix_getopt by <unistd.h>: define _GNU_SOURCE.      */

/* Argument of the option just returned, or the operand in return-in-order
   mode; NULL otherwise.                                                     */
TESSEL_API extern char *optarg;
/* Index of the next element to scan; 0 (the initial value) starts a scan.   */
TESSEL_API extern int optind;
/* Non-zero (the initial value 1): print diagnostics. Results never change.  */
TESSEL_API extern int opterr;
/* The next short option of ARGV by OPTSTRING.                               */
TESSEL_API int getopt(int argc, char *const *argv, const char *optstring) __THROW;
/* As getopt, and "--name[=value]" by LONGOPTS (unique prefixes match); the
   record's index goes to *LONGINDEX when LONGINDEX is not NULL.             */
TESSEL_API int getopt_long(int argc, char *const *argv, const char *optstring,
                           const struct option *longopts, int *longindex) __THROW;
/* As getopt_long, and a single dash may start a long option too.           */
TESSEL_API int getopt_long_only(int argc, char *const *argv, const char *optstring,
                                const struct option *longopts, int *longindex) __THROW;

/* ==== Keywords, backups, standard options ============================== */

/* ==== Owner specification ===============================================
 * There is no user or group database: every id these functions give is 0
 * and every name a fixed word. Names are never looked up or checked.      */

/* Split SPEC: "USER", "USER:GROUP", "USER.GROUP" (the first ':' wins over
   any '.'), "USER:", ":GROUP" or ".GROUP". A user part sets *UID and *GID
   to 0 and *USERNAME to a new copy of it; a group part sets *GID to 0 and
   *GROUPNAME to a new copy; an absent part leaves its name NULL and the ids
   as they were. NULL on success, else a constant text: "can not omit both
   user and group" or "virtual memory exhausted" (both names then NULL).   */
TESSEL_API const char *parse_user_spec(const char *spec, uid_t *uid, gid_t *gid,
                                       char **username, char **groupname);
/* "user", whatever UID.                                                    */
TESSEL_API const char *getuser(uid_t uid);
/* A library variable holding user id 0, whatever NAME; never NULL.         */
TESSEL_API uid_t *getuidbyname(const char *name);
/* "group", whatever GID.                                                   */
TESSEL_API const char *getgroup(gid_t gid);
/* A library variable holding group id 0, whatever NAME; never NULL.        */
TESSEL_API gid_t *getgidbyname(const char *name);

/* ==== Object stacks ===================================================== */

/* ==== Path creation ===================================================== */

/* ==== Directories ======================================================= */

/* ==== Streams and lines ================================================= */

/* ==== Path-name strings ================================================= */

/* ==== Mode expressions ================================================== */

/* ==== Mode strings ====================================================== */

/* ==== Dates =============================================================
 * Date-time values are int32_t seconds since 1970-01-01 00:00:00 UTC; -1
 * means invalid. The parsers keep process-wide state: not re-entrant.     */

/* The reference time of get_date: the layout of the old C library's timeb. */
struct date_reference {
  int32_t time;      /* date-time value                                     */
  uint16_t millitm;  /* not read                                            */
  int16_t timezone;  /* minutes west of UTC of local standard time          */
  int16_t dstflag;   /* not read                                            */
};
/* The date-time value TEXT describes, relative to *NOW (NULL: the current
   time and the local zone); -1 when TEXT is not a valid date. A result of
   exactly -1 is returned as 0.                                             */
TESSEL_API int32_t get_date(const char *text, const struct date_reference *now);
/* The free-form date parser: 0 accepted, 1 syntax error, 2 stack exhausted.
   Only get_date sets up the state it reads.                                */
TESSEL_API int getdate_yyparse(void);

/* ==== Compact timestamps ================================================ */
/* The local time of MMDDhhmm[[CC]YY][.ss]; -1 when TEXT is not a valid
   timestamp or the time cannot be represented.                             */
TESSEL_API int32_t posixtime(const char *text);
/* As posixtime, but the normalised broken-down time in a static record that
   the next call overwrites; NULL where posixtime gives -1.                 */
TESSEL_API struct tm *posixtm(const char *text);
/* The compact timestamp parser: 0 accepted, 1 rejected, 2 stack exhausted.
   Only posixtime sets up the state it reads.                               */
TESSEL_API int posixtime_zzparse(void);

/* ==== Wildcards =========================================================
 * fnmatch has glibc's prototype and <fnmatch.h> flags: FNM_PATHNAME 1,
 * FNM_NOESCAPE 2, FNM_PERIOD 4, and the result FNM_NOMATCH 1. The two
 * further flags have the values of glibc's FNM_LEADING_DIR and
 * FNM_CASEFOLD, so either name may be used. Letters always compare
 * without regard to case; other flag bits (glibc's extended patterns among
 * them) are ignored. No state: re-entrant. The cost grows at most with the
 * product of the two lengths, whatever the number of stars.              */
#if FNM_PATHNAME != 1 || FNM_NOESCAPE != 2 || FNM_PERIOD != 4 || FNM_NOMATCH != 1
#error "<fnmatch.h> gives the FNM_ flags other values than libtessel's"
#endif
/* Also match when the pattern is used up and STRING goes on with '/'.      */
#define FNM_PREFIX_DIR 8
/* Compare without regard to case: always in force.                         */
#define FNM_FOLD_CASE 16
/* 0 when STRING matches PATTERN, else FNM_NOMATCH; there is no error.     */
TESSEL_API int fnmatch(const char *pattern, const char *string, int flags);

/* ==== Numbers ===========================================================
 * xstrtol and xstrtoul read a number from TEXT as strtol does (BASE 0 or
 * 2..36) into 32 bits, then at most one suffix letter that VALID_SUFFIXES
 * lists: 'b' times 512, 'k' and 'B' times 1024, 'm' times 1048576, 'w'
 * times 2, 'c' times 1. With VALID_SUFFIXES NULL the number must end TEXT;
 * otherwise a character that is not listed ends the number and is left for
 * the caller. *END (END may be NULL) receives the position after what was
 * used. *RESULT is written only with STRTOL_OK. Nothing is printed.      */
typedef enum strtol_status {
  STRTOL_OK = 0,         /* converted and stored                           */
  STRTOL_INVALID = 1,    /* no number at the start of TEXT                 */
  STRTOL_BAD_SUFFIX = 2, /* text after the number where none may follow,
                            or a listed letter that has no multiplier      */
  STRTOL_OVERFLOW = 3    /* the number, or its product with the suffix,
                            does not fit; or the conversion set errno
                            (a BASE out of range, for one)                 */
} strtol_status;
/* A signed 32-bit value.                                                   */
TESSEL_API strtol_status xstrtol(const char *text, char **end, int base, int32_t *result,
                                 const char *valid_suffixes);
/* An unsigned 32-bit value; "-N" is N negated modulo 2^32 ("-1" gives
   4294967295) and overflows only when N does not fit.                      */
TESSEL_API strtol_status xstrtoul(const char *text, char **end, int base, uint32_t *result,
                                  const char *valid_suffixes);

/* ==== Extended attributes =============================================== */

/* ==== File attribute bits =============================================== */

/* ==== National case mapping ============================================= */

/* ==== Drives and usage ================================================== */

/* ==== Raw disk access =================================================== */

#ifdef __cplusplus
}
#endif

#endif /* TESSEL_H */
