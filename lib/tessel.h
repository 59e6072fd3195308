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
#include <getopt.h> /* struct option, the long-option record */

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

/* ==== Owner specification =============================================== */

/* ==== Object stacks ===================================================== */

/* ==== Path creation =====================================================
 * Failures are reported through error with status 0 (never ending the
 * process), in English. make_path sets the file-creation mask to 0 while it
 * runs and restores it before returning, so the modes given are the modes
 * the directories get.                                                     */

/* 1 when PATH names an existing directory, else 0.                         */
TESSEL_API int isdir(const char *path);
/* Create PATH and its missing parents: PATH gets MODE, the parents
   INTERMEDIATE_MODE. A directory that already exists, or appears meanwhile,
   is no error; an existing PATH keeps its mode unless KEEP_EXISTING_MODE is
   0. OWNER and GROUP (-1: none) are never applied. VERBOSE_FORMAT (one
   text conversion; NULL: none) reports each directory made, and PATH once
   its parents are in place unless another process made it. 0 on success,
   1 after a reported failure.                                              */
TESSEL_API int make_path(const char *path, int mode, int intermediate_mode, uid_t owner,
                         gid_t group, int keep_existing_mode, const char *verbose_format);

/* ==== Directories ======================================================= */

/* ==== Streams and lines ================================================= */

/* ==== Path-name strings ================================================= */

/* ==== Mode expressions ==================================================
 * Modes are 16-bit: 0777 permissions, 07000 set-id and sticky, and the
 * attribute bits 010000 archive, 020000 hidden, 040000 system, which the
 * letters a, h and s add after an operator. An expression is octal (at most
 * 07777; sets those twelve bits) or symbolic clauses "[ugoa]*([=+-][perms]*)*"
 * separated by ','. The edit list is the caller's; release it with
 * mode_free. Nothing else is allocated and no state is kept.              */

/* One edit of a compiled expression; the list is opaque to most callers.    */
struct mode_edit {
  char op;                 /* '=', '+' or '-'                                 */
  uint8_t flags;           /* EDIT_CONDITIONAL_EXECUTE, EDIT_COPY_CLASS       */
  uint16_t affected;       /* the bits this edit may change                   */
  uint16_t value;          /* bits to set, add or remove; or the class copied */
  struct mode_edit *next;  /* the following edit, or NULL                     */
};
#define EDIT_CONDITIONAL_EXECUTE 1 /* X: execute only for directories or
                                      modes that have some execute bit      */
#define EDIT_COPY_CLASS 2          /* value is 0700, 070 or 07: copy that class */
/* The two failures of mode_compile; neither may be given to the others.     */
#define MODE_EDITS_INVALID ((struct mode_edit *)0)
#define MODE_EDITS_NO_MEMORY ((struct mode_edit *)1)
/* Masked operations: a clause without who letters leaves 022 alone.        */
#define MASK_ON_SET 1
#define MASK_ON_ADD 2
#define MASK_ON_REMOVE 4

/* The edits of TEXT; MODE_EDITS_INVALID for a text that is no expression or
   yields no edit, MODE_EDITS_NO_MEMORY when malloc fails.                  */
TESSEL_API struct mode_edit *mode_compile(const char *text, int masked_operations);
/* OLD_MODE (its bits above 077777 dropped) with EDITS applied in order.      */
TESSEL_API uint16_t mode_adjust(unsigned int old_mode, const struct mode_edit *edits);
/* Release EDITS; NULL is accepted.                                          */
TESSEL_API void mode_free(struct mode_edit *edits);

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

/* ==== Wildcards ========================================================= */

/* ==== Numbers =========================================================== */

/* ==== Extended attributes =============================================== */

/* ==== File attribute bits =============================================== */

/* ==== National case mapping ============================================= */

/* ==== Drives and usage ================================================== */

/* ==== Raw disk access =================================================== */

#ifdef __cplusplus
}
#endif

#endif /* TESSEL_H */
