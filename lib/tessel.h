/* tessel.h -- the public interface of libtessel, the corvale common library.
 *
 * Plain C functions and records, exported at version TESSEL_1 (later
 * additions at TESSEL_1.1, as their lines say). The header
 * compiles as C and as C++ and may be included together with the system
 * headers: where glibc declares a function of the same name, the prototype
 * here is compatible with glibc's. The one exception is <obstack.h>, whose
 * _obstack_begin and _obstack_newchunk take a record of its own: with it,
 * define TESSEL_NO_OBJECT_STACKS first. A program linked against libtessel
 * binds these names to the library; other libraries in the process keep
 * glibc's.
 *
 * Unless a family says otherwise: texts are NUL-terminated; a new text or
 * block that a function returns comes from malloc and the caller frees it;
 * the library never translates its messages and is not thread-safe.        */

/* Names shared with the C library. A program linked against libtessel gets
 * the library's own versions of these C-library names: basename, dirname,
 * error, euidaccess, fnmatch, getdelim, getline, getopt, getopt_long,
 * getopt_long_only, optarg, opterr, optind, optopt, stpcpy, strcasecmp,
 * strndup and the object-stack routines _obstack_allocated_p,
 * _obstack_begin, _obstack_begin_1, _obstack_free, _obstack_newchunk and
 * obstack_free. They differ where their lines below say so (dirname returns
 * a new text, basename also ends a name at '\' and ':', strcasecmp folds
 * case by the code page, the object stacks have a record of their own).
 * To keep the C library's versions of all of them while using the rest of
 * libtessel, name the C library before libtessel when linking:
 * "cc prog.o -lc -ltessel" (with CMake, link c before tessel::tessel); the
 * link editor binds each shared name to the first library defining it.    */
#ifndef TESSEL_H
#define TESSEL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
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
/* Index of the next element to scan; 0 (the initial value) starts a scan,
   and a negative one, or one at or past ARGC between elements, ends it.     */
TESSEL_API extern int optind;
/* Non-zero (the initial value 1): print diagnostics. Results never change.  */
TESSEL_API extern int opterr;
/* After a '?' or ':' result, the option it was about: the letter that is
   unknown or lacks its argument; for a long option that lacks or refuses
   an argument, its record's val; 0 for an unknown or ambiguous long name.
   Recognised options leave it as it was; initially '?'.                     */
TESSEL_API extern int optopt;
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
   ends the process with status 0. Otherwise returns with optind, opterr
   and optopt as they were; nothing is printed.                             */
TESSEL_API void parse_long_options(int argc, char **argv, const char *command,
                                   const char *version, void (*usage)(int));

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

/* ==== Path creation =====================================================
 * Failures are reported through error with status 0 (never ending the
 * process), in English. make_path sets the file-creation mask to 0 while it
 * runs and restores it before returning, so the modes given are the modes
 * the directories get.                                                     */

/* 1 when PATH names an existing directory, else 0.                         */
TESSEL_API int isdir(const char *path);
/* Create PATH and its missing parents: PATH gets MODE, the parents
   INTERMEDIATE_MODE; trailing '/' characters name no further level. A
   directory that already exists, or appears meanwhile, is no error; an
   existing PATH keeps its mode unless KEEP_EXISTING_MODE is 0. OWNER and
   GROUP (-1: none) are never applied. VERBOSE_FORMAT (one text conversion;
   NULL: none) reports each directory made, and PATH once its parents are in
   place unless another process made it. 0 on success, 1 after a reported
   failure.                                                                 */
TESSEL_API int make_path(const char *path, int mode, int intermediate_mode, uid_t owner,
                         gid_t group, int keep_existing_mode, const char *verbose_format);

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

/* ==== Streams and lines =================================================
 * Descriptors above 255 are the raw-disk descriptors (number - 256) of the
 * raw disk access family; 255 and below are the C library's. Line buffers
 * are the caller's: a malloc'd block (or NULL) and its size, allocated (64
 * bytes) or grown with realloc as needed and freed by the caller; after a
 * read the text is followed by a zero byte. C callers built with
 * optimisation get glibc's inline getline from <stdio.h>: define
 * __NO_INLINE__ or call getline through its address to reach this one.   */
/* Write all COUNT bytes of DATA, retrying after EINTR; COUNT, or -1 with
   errno (a write that makes no progress gives -1 with ENOSPC).              */
TESSEL_API int full_write(int fd, const void *data, int count);
/* One read of up to COUNT bytes, retried after EINTR: the bytes read, 0 at
   the end, -1 with errno; COUNT <= 0 is returned without reading.           */
TESSEL_API int safe_read(int fd, void *buffer, int count);
/* Read STREAM up to and including TERMINATOR into *LINE from OFFSET on; the
   characters stored, or -1 for NULL arguments, no memory, or the end of the
   stream before anything was stored at offset 0. When the buffer cannot
   grow, it stays the caller's with what was stored followed by a zero byte
   (where it has room for one), and the next character stays in STREAM.    */
TESSEL_API ssize_t getstr(char **line, size_t *size, FILE *stream, int terminator,
                          size_t offset);
/* getstr up to a newline from offset 0. (getline and getdelim are declared
   without TESSEL_API: an optimised build may already have met glibc's
   inline definitions, which an attribute may not follow.)                  */
ssize_t getline(char **__restrict line, size_t *__restrict size,
                           FILE *__restrict stream);
/* getstr up to TERMINATOR from offset 0.                                    */
ssize_t getdelim(char **__restrict line, size_t *__restrict size, int terminator,
                 FILE *__restrict stream);
/* Flush stderr and read one answer line from stdin: 1 when it starts with
   'y' or 'Y', else 0 (end of input included).                               */
TESSEL_API int yesno(void);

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
 * Date-time values count seconds since 1970-01-01 00:00:00 UTC, in two
 * families of entry points. The 32-bit family (get_date, posixtime,
 * posixtm) gives int32_t values, with -1 for invalid: get_date reads the
 * years 1970-2037, posixtime whatever fits 32 bits. The 64-bit family
 * (get_date64, posixtime64) gives int64_t values through a result pointer
 * and reports failure apart, so that every value is a time: its range is
 * every instant whose calendar date, in the zone the text names or else
 * the local one, lies between 0100-01-01 and 9999-12-31 of the proleptic
 * Gregorian calendar, relative steps included; anything outside fails,
 * and a relative sum that overflows fails rather than wraps. Both families
 * read the same texts the same way where the 32-bit value exists; a year
 * written with three digits or more is taken as written by the 64-bit
 * family ("0099" is the year 99), which get_date reads through its
 * two-digit window. Local time follows TZ, set up again whenever it
 * changed since the calling thread's last call. All of them may be called
 * from many threads at once; changing TZ while another thread parses is
 * undefined, as it is for the C library's conversions. getdate_yyparse
 * and posixtime_zzparse each run over one process-wide record and are not
 * thread-safe. None of them prints anything.                              */

/* The reference time of get_date: the layout of the old C library's timeb. */
struct date_reference {
  int32_t time;      /* date-time value                                     */
  uint16_t millitm;  /* not read                                            */
  int16_t timezone;  /* minutes west of UTC of local standard time          */
  int16_t dstflag;   /* not read                                            */
};
/* The date-time value of the free-form TEXT ("tomorrow 10:30 pm",
   "1995-06-17", "3 days ago"), relative to *NOW (NULL: the current time and
   the local zone); -1 when TEXT is not a valid date, its date lies outside
   1970-2037, the result or a step on the way does not fit 32 bits, a
   relative sum leaves 32 bits or, with NOW null, the clock cannot be read
   or is past 32 bits. Years up to 99 are 2000-2037 (0-37) and 1938-1999. A result of
   exactly -1 is returned as 0. A time written without a zone takes the
   offset the local zone had then (the one after the switch where the clock
   jumped or was put back), unless NOW->timezone differs from the library's
   own figure for NOW->time (minutes west of the local time then, plus 60
   in daylight saving): it then names the zone.                             */
TESSEL_API int32_t get_date(const char *text, const struct date_reference *now);
/* The free-form date parser: 0 accepted, 1 syntax error, 2 stack exhausted.
   It reads a process-wide record that the library never sets up (get_date
   parses with its own): it starts at an empty text.                        */
TESSEL_API int getdate_yyparse(void);
/* The 64-bit form of get_date: the same date language, relative to *NOW
   (seconds since 1970-01-01 00:00:00 UTC; NULL: the clock's whole 64-bit
   value); times written without a zone are read in the local zone. Every
   instant whose calendar date (in the zone the text names, else the local
   one) lies between 0100-01-01 and 9999-12-31 of the proleptic Gregorian
   calendar is a result, also where relative steps bring the date written
   there. A year of one or two digits keeps the window (0-37: 2000-2037,
   38-99: 1938-1999); one of three or more is taken as written. 0 with the value in *RESULT, or -1 with *RESULT untouched when
   TEXT is not a valid date, the result lies outside that range, or the
   clock cannot be read. There is no value reserved for failure:
   1969-12-31 23:59:59 UTC is -1. Since TESSEL_1.1.                        */
TESSEL_API int get_date64(const char *text, const int64_t *now, int64_t *result);
/* The broken-down local time of SECONDS (seconds since 1970-01-01 00:00:00
   UTC, 64 bits) in the zone TZ names, every field as localtime_r fills it
   (tm_gmtoff and tm_zone included; tm_zone stays valid for the life of the
   process); 0, or -1 when OUT is null or the time cannot be converted.
   Thread-safe, with the same zone set-up as get_date. Since TESSEL_1.1.   */
TESSEL_API int tessel_local_time(int64_t seconds, struct tm *out);
/* The broken-down UTC time of SECONDS, every field as gmtime_r fills it
   (tm_zone "GMT"); 0, or -1 when OUT is null or the time cannot be
   converted. Thread-safe; unlike gmtime_r it takes no lock for the years
   -30000 to 2900000 of the proleptic Gregorian calendar. Since
   TESSEL_1.1.                                                              */
TESSEL_API int tessel_utc_time(int64_t seconds, struct tm *out);

/* ==== Compact timestamps ================================================
 * MMDDhhmm[[CC]YY][.ss] in local time, in the two families of the Dates
 * banner: posixtime and posixtm in 32 bits, posixtime64 in 64 bits with
 * the full year from 1900 to 9999 (and past that no date: 9999-12-31
 * 23:59:60 fails). YY 69-99 is 19YY, 00-68 20YY, in both.                  */
/* The local time of MMDDhhmm[[CC]YY][.ss] (no year: the current one); -1
   when TEXT is not such a timestamp, CCYY is before 1900, the time does not
   fit 32 bits or, without a year, the clock cannot be read.               */
TESSEL_API int32_t posixtime(const char *text);
/* As posixtime, but the normalised broken-down time in a record of the
   calling thread that its next call overwrites; NULL where posixtime gives
   -1.                                                                      */
TESSEL_API struct tm *posixtm(const char *text);
/* The compact timestamp parser: 0 accepted, 1 rejected, 2 stack exhausted.
   It reads a process-wide record that the library never sets up (posixtime
   parses with its own): it starts at an empty text.                        */
TESSEL_API int posixtime_zzparse(void);
/* The 64-bit form of posixtime: the same timestamps and checks, CCYY from
   1900 up to 9999, and without a year the clock's, past 2038 too. 0 with
   the value in *RESULT (-1 is 1969-12-31 23:59:59 UTC, a time like any
   other), or -1 with *RESULT untouched. Since TESSEL_1.1.                  */
TESSEL_API int posixtime64(const char *text, int64_t *result);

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

/* ==== Extended attributes ===============================================
 * An attribute list block is the old platform's FEA2LIST, passed through
 * unchanged: uint32_t cbList (the whole block), then entries on 4-byte
 * boundaries, each { uint32_t oNextEntryOffset (0 in the last); uint8_t fEA;
 * uint8_t cbName; uint16_t cbValue; name and a zero byte; value }. One
 * trailing '/' of PATH is ignored. Every failure is silent.                 */
/* All attributes of PATH: a new block in *BLOCK and its length in *LENGTH;
   on any failure or without attributes *LENGTH is 0 and *BLOCK untouched.   */
TESSEL_API void GetEAs(const char *path, void **block, uint32_t *length);
/* Write the attributes of BLOCK to PATH (an empty value removes one).      */
TESSEL_API void SetEAs(const char *path, const void *block);
/* Copy every attribute of FROM to TO; nothing is written when FROM has none.*/
TESSEL_API void CopyEAs(const char *from, const char *to);

/* ==== File attribute bits ===============================================
 * The attribute word: 0x01 read-only, 0x02 hidden, 0x04 system, 0x10
 * directory, 0x20 archived. Failures set no errno.                         */
/* The attribute word of PATH, or 0xFFFFFFFF when it cannot be read.         */
TESSEL_API uint32_t getfmode(const char *path);
/* Replace the attribute word of PATH with MODE; 0, or -1 on failure.        */
TESSEL_API int setfmode(const char *path, uint32_t mode);
/* "ahs" with '-' for each of archived, hidden, system that MODE lacks, in a
   static area that the next call overwrites.                                */
TESSEL_API char *modestring(uint32_t mode);

/* ==== National case mapping =============================================
 * Case by the code page the process runs under, national letters included;
 * the tables are built on first use and never rebuilt.                     */
/* 1 when C (0-255) is a lower-case letter, else 0 (also for C outside 0-255).*/
TESSEL_API int IsLower(int c);
/* 1 when C (0-255) is an upper-case letter, else 0 (also for C outside 0-255).*/
TESSEL_API int IsUpper(int c);
/* The lower-case form of the low byte of C (0-255).                         */
TESSEL_API int ToLower(int c);
/* The upper-case form of the low byte of C (0-255).                         */
TESSEL_API int ToUpper(int c);

/* ==== Drives and usage ==================================================
 * Drives A: to Z: of the old platform. The list and its texts belong to the
 * caller; a missing label is one shared empty text, never freed.           */
struct drive_entry {
  char *volume_label;   /* the label, or the shared "" when none            */
  char *drive_name;     /* "C:": the text get_fs_usage takes                */
  char *type_text;      /* e.g. "HPFS, local, fixed", or "removable"        */
  int32_t drive_number; /* 1 for A: ... 26 for Z:                           */
  struct drive_entry *next;
};
/* Usage in 512-byte blocks; counts that do not fit saturate at 0xFFFFFFFF. */
struct volume_usage {
  uint32_t total_blocks, free_blocks, available_blocks; /* available = free */
  uint32_t total_nodes, free_nodes;                      /* always 0         */
};
/* One entry per drive that answers, in letter order, or NULL. Bit 0 of
   FLOPPY_MASK admits A:, bit 1 admits B:; the first argument is ignored.
   Running out of memory ends the process.                                   */
TESSEL_API struct drive_entry *read_filesystem_list(int ignored, int floppy_mask);
/* Usage of the drive whose letter (upper case) starts PATH into *USAGE; 0,
   or -1 with *USAGE untouched. IGNORED is not read.                        */
TESSEL_API int get_fs_usage(const char *path, const char *ignored, struct volume_usage *usage);

/* ==== Raw disk access ===================================================
 * Devices: a logical drive "L:" or a physical disk "$N:" (N a digit).
 * Sectors are 512 bytes. The sector layer returns the platform's result
 * codes (0 success) and never sets errno; the descriptor layer keeps four
 * descriptors 0-3 with a byte position and returns -1 for misuse.         */
/* Open NAME and report its geometry (QUERY_COMMAND 0: the drive's, 1: the
   media's); lock it when LOCK is non-zero. A handle, or -1.                 */
TESSEL_API int DskOpen(const char *name, int query_command, int lock, uint32_t *heads,
                       uint32_t *cylinders, uint32_t *sectors_per_track);
/* Unlock and release HANDLE; the platform's result.                         */
TESSEL_API int DskClose(int handle);
/* Transfer COUNT (at most 64) sectors of one track, numbered FIRST_SECTOR
   on (from 1), into BUFFER; the platform's result.                          */
TESSEL_API int DskRead(int handle, unsigned head, unsigned cylinder, unsigned first_sector,
                       unsigned count, void *buffer);
/* As DskRead, from BUFFER to the disk.                                      */
TESSEL_API int DskWrite(int handle, unsigned head, unsigned cylinder, unsigned first_sector,
                        unsigned count, const void *buffer);
/* 1 when NAME is exactly "L:" or "$N:", else 0.                             */
TESSEL_API int dsk_isdev(const char *name);
/* The lowest free descriptor opened on NAME, unlocked, or -1.               */
TESSEL_API int dsk_open(const char *name, int ignored, int query_command);
/* 0, or -1 for a descriptor that is not open.                               */
TESSEL_API int dsk_close(int fd);
/* Read LENGTH (a multiple of 512) bytes at the position: the bytes read,
   short at the end of the disk or on a failed transfer; -1 for misuse.      */
TESSEL_API int dsk_read(int fd, void *buffer, unsigned length);
/* As dsk_read, writing; a short count sets errno to ENOSPC.                 */
TESSEL_API int dsk_write(int fd, const void *buffer, unsigned length);
/* Move the position (OFFSET a multiple of 512; WHENCE 0 start, 1 current, 2
   end); the new position, or -1 (EINVAL and position 0 beyond the end).    */
TESSEL_API int64_t dsk_lseek(int fd, int64_t offset, int whence);
/* The capacity in bytes and the sectors per cylinder; 0, or -1.             */
TESSEL_API int dsk_size(int fd, uint64_t *size, uint32_t *sectors_per_cylinder);

#ifdef __cplusplus
}
#endif

#endif /* TESSEL_H */
