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
#include <sys/stat.h>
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

/* ==== Keywords, backups, standard options ==============================
 * A keyword list is a NULL-terminated array of texts; a word matches a
 * keyword it equals or, failing that, the only keyword it begins. Backup
 * types: 1 simple (the name and simple_backup_suffix), 2 existing
 * (numbered when numbered backups exist, else simple), 3 numbered (the
 * name, ".~", the next number, "~").                                      */

/* How find_backup_file_name names backups: 1, 2, or numbered for any other
   value (initially 0).                                                    */
TESSEL_API extern int backup_type;
/* The suffix of a simple backup name; initially "~".                      */
TESSEL_API extern const char *simple_backup_suffix;
/* The index of WORD's keyword in KEYWORDS; -1 when none matches, -2 when
   WORD begins several keywords and equals none.                           */
TESSEL_API int argmatch(const char *word, const char *const *keywords);
/* Print "NAME: invalid KIND `WORD'" (PROBLEM -1) or "NAME: ambiguous ..."
   to stderr; PROBLEM is what argmatch returned. Returns.                  */
TESSEL_API void invalid_arg(const char *kind, const char *word, int problem);
/* The backup type of KEYWORD (never simple nil existing t numbered, or an
   abbreviation); 2 for NULL or "". Any other word is reported through
   invalid_arg and ends the process with status 1.                          */
TESSEL_API int get_version(const char *keyword);
/* A new text: the name under which FILE_NAME's backup is kept, by
   backup_type and the numbered backups in its directory; NULL with ENOMEM
   when memory runs out.                                                    */
TESSEL_API char *find_backup_file_name(const char *file_name);
/* When ARGV is exactly a program name and --help or --version (or a prefix
   of them): --help calls USAGE(0); --version prints "COMMAND - VERSION" and
   ends the process with status 0. Otherwise returns with optind and opterr
   as they were; nothing is printed.                                        */
TESSEL_API void parse_long_options(int argc, char **argv, const char *command,
                                   const char *version, void (*usage)(int));

/* ==== Owner specification =============================================== */

/* ==== Object stacks =====================================================
 * Objects are laid end to end in chunks from the caller's obtain callback;
 * the caller owns the record, appends at fill_point and finishes objects
 * itself, so the record's layout is part of the interface. These routines
 * never print: a chunk that cannot be obtained sets ALLOCATION_FAILED (and
 * begin returns 0). The C library's <obstack.h> declares the same function
 * names over a record of its own: a program that includes it as well defines
 * TESSEL_NO_OBJECT_STACKS before including this header.                   */
#ifndef TESSEL_NO_OBJECT_STACKS
/* The start of every chunk; the chunk's contents follow at offset 16.       */
struct stack_chunk {
  char *end;                     /* just past the chunk                      */
  struct stack_chunk *previous;  /* the next older chunk, or NULL            */
};
/* Bits of object_stack.flags; the routines change no other bit.             */
enum {
  PASS_CALLBACK_ARG = 1,    /* callbacks get callback_arg first              */
  OBJECT_MAY_BE_EMPTY = 2,  /* a release freed a chunk since begin or growth */
  ALLOCATION_FAILED = 4     /* the last chunk request failed                 */
};
struct object_stack {
  long chunk_bytes;                   /* preferred chunk size, header included */
  struct stack_chunk *current_chunk;  /* the newest chunk                      */
  char *object_start;                 /* the object being built                */
  char *fill_point;                   /* first free byte after it              */
  char *current_end;                  /* just past current_chunk               */
  long reserved;                      /* for the caller; never touched here    */
  long align_mask;                    /* alignment of objects minus 1          */
  union {                             /* by PASS_CALLBACK_ARG                  */
    void *(*plain)(size_t size);
    void *(*with_arg)(void *arg, size_t size);
  } obtain_chunk;
  union {
    void (*plain)(void *chunk);
    void (*with_arg)(void *arg, void *chunk);
  } release_chunk;
  void *callback_arg;
  unsigned int flags;
};
/* Start a stack in *STACK with chunks of SIZE bytes (0: 4072) and objects
   aligned to ALIGNMENT (0: 4); 1, or 0 when the first chunk is refused.     */
TESSEL_API int _obstack_begin(struct object_stack *stack, long size, long alignment,
                              void *(*obtain)(size_t), void (*release)(void *));
/* As _obstack_begin; both callbacks receive ARG as their first argument.    */
TESSEL_API int _obstack_begin_1(struct object_stack *stack, long size, long alignment,
                                void *(*obtain)(void *, size_t),
                                void (*release)(void *, void *), void *arg);
/* Move the object being built to a new chunk with room for LENGTH more
   bytes; on failure the stack is left as it was.                            */
TESSEL_API void _obstack_newchunk(struct object_stack *stack, long length);
/* 1 when ADDRESS lies in one of the stack's chunks (its end included, the
   chunk's own address not), else 0.                                         */
TESSEL_API int _obstack_allocated_p(struct object_stack *stack, void *address);
/* Release OBJECT and everything built after it; NULL releases the whole
   stack, which must then be begun again. An address the stack does not hold
   ends the process abnormally (abort).                                      */
TESSEL_API void _obstack_free(struct object_stack *stack, void *object);
/* The same as _obstack_free.                                                */
TESSEL_API void obstack_free(struct object_stack *stack, void *object);
#endif /* TESSEL_NO_OBJECT_STACKS */

/* ==== Path creation ===================================================== */

/* ==== Directories =======================================================
 * The working directory and directory reading through the C library. On
 * failure a result is NULL with errno from the failing call, or 1 after a
 * diagnostic through error() with status 0; nothing ends the process except
 * where a line says so.                                                    */

/* What save_cwd remembers; free_cwd releases it.                            */
struct saved_directory {
  int dir_descriptor;  /* always -1 here: no descriptor is kept             */
  char *dir_name;      /* absolute path from xgetcwd, or NULL               */
};
/* The names in directory PATH except "." and "..", in reading order, each
   followed by a NUL, the list ended by an empty name (a further NUL).       */
TESSEL_API char *savedir(const char *path);
/* The working directory as a new text of any length; NULL with getcwd's
   errno. Running out of memory ends the process as xmalloc does.            */
TESSEL_API char *xgetcwd(void);
/* Fill *SAVED with the working directory; 0, or 1 after "cannot get current
   directory".                                                               */
TESSEL_API int save_cwd(struct saved_directory *saved);
/* Change back to SAVED's directory; 0, or 1 after a diagnostic naming it.
   A record holding a descriptor ends the process abnormally (abort).        */
TESSEL_API int restore_cwd(const struct saved_directory *saved);
/* Release what *SAVED holds; release a record once only.                    */
TESSEL_API void free_cwd(struct saved_directory *saved);

/* ==== Streams and lines ================================================= */

/* ==== Path-name strings =================================================
 * Paths and texts under the C library's names, with its prototypes; where a
 * routine honours '\' and drive colons its line says so. New texts come
 * from malloc; NULL with ENOMEM when memory runs out (never the exit of the
 * checked allocation). From C++, <string.h> declares basename (both of its
 * overloads bind to this library's); a file that includes <libgen.h> gets
 * the C library's own basename under that name and should not use it.     */

#if !defined(__cplusplus) && !defined(basename)
/* The last component of PATH, after its last '/', '\' or ':' (the empty
   text when PATH ends in one); a pointer into PATH.                        */
TESSEL_API char *basename(const char *path) __THROW;
#endif
/* A new text: PATH before the run of slashes that ends in its last '/'
   ("/" when that run starts PATH), or "." when PATH has no '/'; only '/'
   separates here. PATH is not changed.                                     */
TESSEL_API char *dirname(char *path) __THROW;
/* Backslashes of PATH become '/', then trailing slashes go; a lone "/"
   stays, and so does a drive root such as "c:/".                           */
TESSEL_API void strip_trailing_slashes(char *path);
/* 0 when the effective user and group may access PATH for MODE (R_OK,
   W_OK, X_OK, or F_OK); -1 with errno otherwise. Supplementary groups
   do not count; the ids are read once per process.                        */
TESSEL_API int euidaccess(const char *path, int mode) __THROW;
/* Copy SOURCE to DESTINATION; the address of the NUL written.              */
TESSEL_API char *stpcpy(char *destination, const char *source) __THROW;
/* A new text of the first N characters of SOURCE at most, in N + 1 bytes.  */
TESSEL_API char *strndup(const char *source, size_t n) __THROW;
/* Compare A and B with case folded by the code page's national rules:
   negative, 0 or positive, from the first differing folded bytes.          */
TESSEL_API int strcasecmp(const char *a, const char *b) __THROW;

/* ==== Mode expressions ================================================== */

/* ==== Mode strings ======================================================
 * The ten letters of a long listing: the file type (c d - p s, or '?' for
 * any other kind), then rwx for owner, group and others, 's' or 'S' for a
 * set-user-id or set-group-id bit over the execute letter. Exactly ten
 * characters are written to BUFFER and no NUL; the sticky bit is not shown. */

/* The letters of MODE.                                                      */
TESSEL_API void mode_string(uint16_t mode, char *buffer);
/* The letters of STATUS->st_mode.                                           */
TESSEL_API void filemodestring(const struct stat *status, char *buffer);

/* ==== Dates =============================================================
 * Date-time values are int32_t seconds since 1970-01-01 00:00:00 UTC; -1
 * means invalid. Local time follows TZ, set up again whenever it changed
 * since the last call. The parsers keep process-wide state and are not
 * re-entrant; they never print anything.                                  */

/* The reference time of get_date: the layout of the old C library's timeb. */
struct date_reference {
  int32_t time;      /* date-time value                                     */
  uint16_t millitm;  /* not read                                            */
  int16_t timezone;  /* minutes west of UTC of local standard time          */
  int16_t dstflag;   /* not read                                            */
};
/* The date-time value of the free-form TEXT ("tomorrow 10:30 pm",
   "1995-06-17", "3 days ago"), relative to *NOW (NULL: the current time and
   the local zone); -1 when TEXT is not a valid date or the result does not
   fit 32 bits. A result of exactly -1 is returned as 0.                    */
TESSEL_API int32_t get_date(const char *text, const struct date_reference *now);
/* The free-form date parser: 0 accepted, 1 syntax error, 2 stack exhausted.
   Only get_date sets up the state it reads.                                */
TESSEL_API int getdate_yyparse(void);

/* ==== Compact timestamps ================================================ */
/* The local time of MMDDhhmm[[CC]YY][.ss] (YY 69-99 is 19YY, 00-68 20YY;
   no year: the current one); -1 when TEXT is not such a timestamp or the
   time cannot be represented.                                              */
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
