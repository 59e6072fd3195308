// The command-line option scanner behind getopt, getopt_long and
// getopt_long_only. It keeps its state between calls (one scan at a time per
// process), permutes the caller's vector in place and never allocates.
#include "tessel.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/host/host_calls.h"

extern "C" {
TESSEL_API char* optarg = nullptr;
TESSEL_API int optind = 0;
TESSEL_API int opterr = 1;
// The option the last error was about. Results of recognised options leave
// it alone, so a program whose letters include '?' tells "-?" from a
// rejection by it.
TESSEL_API int optopt = '?';
}

namespace {

enum class Ordering { require_order, permute, return_in_order };

struct ScanState {
  char* next_char = nullptr;  // where the current cluster or long name resumes
  Ordering ordering = Ordering::permute;
  bool posix_mode = false;
  // Operands skipped by permute mode and not yet moved: [first, end).
  int first_skipped = 1;
  int end_skipped = 1;
  const char* nonoption_flags = nullptr;
  int nonoption_flags_len = 0;
};

ScanState scan;

char empty_text[] = "";

bool is_operand(char* const* argv, int index) {
  const char* element = argv[index];
  if (element[0] != '-' || element[1] == '\0') return true;
  return index < scan.nonoption_flags_len && scan.nonoption_flags[index] == '1';
}

// ':' marks arguments in the option string and is never a letter itself; the
// string's NUL never matches either.
const char* find_letter(const char* letters, int c) {
  if (c == '\0' || c == ':') return nullptr;
  return strchr(letters, c);
}

void initialise(const char* optstring) {
  optind = 1;
  scan.first_skipped = scan.end_skipped = 1;
  scan.next_char = nullptr;
  scan.posix_mode = host().getenv("POSIXLY_CORRECT") != nullptr;
  if (optstring[0] == '-')
    scan.ordering = Ordering::return_in_order;
  else if (optstring[0] == '+' || scan.posix_mode)
    scan.ordering = Ordering::require_order;
  else
    scan.ordering = Ordering::permute;
  if (!scan.posix_mode) {
    char name[64];
    snprintf(name, sizeof name, "_%d_Xar_nonoption_argv_flags_", static_cast<int>(host().getpid()));
    scan.nonoption_flags = host().getenv(name);
    scan.nonoption_flags_len =
        scan.nonoption_flags != nullptr ? static_cast<int>(strlen(scan.nonoption_flags)) : 0;
  }
}

// Swap the skipped operands [first_skipped, end_skipped) with the options
// [end_skipped, optind) that followed them, each block keeping its order, by
// repeated block swaps and without extra memory.
void exchange(char** argv) {
  int bottom = scan.first_skipped;
  int middle = scan.end_skipped;
  int top = optind;
  while (top > middle && middle > bottom) {
    if (top - middle > middle - bottom) {
      int len = middle - bottom;
      for (int i = 0; i < len; ++i) {
        char* t = argv[bottom + i];
        argv[bottom + i] = argv[top - len + i];
        argv[top - len + i] = t;
      }
      top -= len;
    } else {
      int len = top - middle;
      for (int i = 0; i < len; ++i) {
        char* t = argv[bottom + i];
        argv[bottom + i] = argv[middle + i];
        argv[middle + i] = t;
      }
      bottom += len;
    }
  }
  scan.first_skipped += optind - scan.end_skipped;
  scan.end_skipped = optind;
}

// Takes the next element. Returns 0 when an option element is ready at
// next_char, otherwise the call's result (-1, or 1 for an in-order operand).
int advance_to_option(int argc, char** argv, const struct option* longopts) {
  if (scan.end_skipped > optind) scan.end_skipped = optind;
  if (scan.first_skipped > optind) scan.first_skipped = optind;

  if (scan.ordering == Ordering::permute) {
    if (scan.first_skipped != scan.end_skipped && scan.end_skipped != optind)
      exchange(argv);
    else if (scan.end_skipped != optind)
      scan.first_skipped = optind;
    while (optind < argc && is_operand(argv, optind)) ++optind;
    scan.end_skipped = optind;
  }

  if (optind < argc && strcmp(argv[optind], "--") == 0) {
    ++optind;
    if (scan.first_skipped != scan.end_skipped && scan.end_skipped != optind)
      exchange(argv);
    else if (scan.first_skipped == scan.end_skipped)
      scan.first_skipped = optind;
    scan.end_skipped = argc;
    optind = argc;
  }

  // ">=" rather than "==": a caller may have set optind past the count.
  if (optind >= argc) {
    if (scan.first_skipped != scan.end_skipped) optind = scan.first_skipped;
    return -1;
  }

  if (is_operand(argv, optind)) {
    if (scan.ordering == Ordering::require_order) return -1;
    optarg = argv[optind++];
    return 1;
  }

  scan.next_char = argv[optind] + 1 + (longopts != nullptr && argv[optind][1] == '-');
  return 0;
}

enum class LongResult { handled, try_short };

// Whether ELEMENT begins with two dashes; an empty one is read no further.
bool double_dash(const char* element) { return element[0] == '-' && element[1] == '-'; }

LongResult scan_long(int argc, char** argv, const struct option* longopts, int* longindex,
                     bool long_only, const char* letters, bool colon_first, int* result) {
  char* name = scan.next_char;
  char* name_end = name;
  while (*name_end != '\0' && *name_end != '=') ++name_end;
  size_t name_len = static_cast<size_t>(name_end - name);

  const struct option* found = nullptr;
  int found_index = -1;
  bool exact = false;
  bool ambiguous = false;
  for (int i = 0; longopts[i].name != nullptr; ++i) {
    const struct option* p = &longopts[i];
    if (strncmp(p->name, name, name_len) != 0) continue;
    if (strlen(p->name) == name_len) {
      found = p;
      found_index = i;
      exact = true;
      break;
    }
    if (found == nullptr) {
      found = p;
      found_index = i;
    } else {
      ambiguous = true;
    }
  }

  if (ambiguous && !exact) {
    optopt = 0;  // no one record to name
    if (opterr) fprintf(stderr, "%s: option `%s' is ambiguous\n", argv[0], argv[optind]);
    scan.next_char += strlen(scan.next_char);
    ++optind;
    *result = '?';
    return LongResult::handled;
  }

  if (found != nullptr) {
    const char* element = argv[optind++];
    if (*name_end == '=') {
      if (found->has_arg != no_argument) {
        optarg = name_end + 1;
      } else {
        optopt = found->val;
        if (opterr) {
          if (double_dash(element))
            fprintf(stderr, "%s: option `--%s' doesn't allow an argument\n", argv[0],
                    found->name);
          else
            fprintf(stderr, "%s: option `%c%s' doesn't allow an argument\n", argv[0],
                    element[0], found->name);
        }
        scan.next_char += strlen(scan.next_char);
        *result = '?';
        return LongResult::handled;
      }
    } else if (found->has_arg == required_argument) {
      if (optind < argc) {
        optarg = argv[optind++];
      } else {
        optopt = found->val;
        if (opterr)
          fprintf(stderr, "%s: option `%s' requires an argument\n", argv[0], element);
        scan.next_char += strlen(scan.next_char);
        *result = colon_first ? ':' : '?';
        return LongResult::handled;
      }
    }
    scan.next_char += strlen(scan.next_char);
    if (longindex != nullptr) *longindex = found_index;
    if (found->flag != nullptr) {
      *found->flag = found->val;
      *result = 0;
    } else {
      *result = found->val;
    }
    return LongResult::handled;
  }

  // Not a long option: with single-dash long options a known letter may
  // still start a cluster of short ones.
  if (long_only && !double_dash(argv[optind]) && find_letter(letters, *scan.next_char) != nullptr)
    return LongResult::try_short;

  optopt = 0;
  if (opterr) {
    if (double_dash(argv[optind]))
      fprintf(stderr, "%s: unrecognized option `--%s'\n", argv[0], scan.next_char);
    else
      fprintf(stderr, "%s: unrecognized option `%c%s'\n", argv[0], argv[optind][0],
              scan.next_char);
  }
  scan.next_char = empty_text;
  ++optind;
  *result = '?';
  return LongResult::handled;
}

int scan_short(int argc, char** argv, const char* letters, bool colon_first) {
  char c = *scan.next_char++;
  const char* spec = find_letter(letters, static_cast<unsigned char>(c));
  if (*scan.next_char == '\0') ++optind;

  if (spec == nullptr) {
    optopt = static_cast<unsigned char>(c);
    if (opterr)
      fprintf(stderr, scan.posix_mode ? "%s: illegal option -- %c\n"
                                      : "%s: invalid option -- %c\n",
              argv[0], c);
    return '?';
  }

  if (spec[1] == ':' && spec[2] == ':') {
    if (*scan.next_char != '\0') {
      optarg = scan.next_char;
      ++optind;
    }
    scan.next_char = nullptr;
  } else if (spec[1] == ':') {
    if (*scan.next_char != '\0') {
      optarg = scan.next_char;
      ++optind;
    } else if (optind >= argc) {
      optopt = static_cast<unsigned char>(c);
      if (opterr)
        fprintf(stderr, "%s: option requires an argument -- %c\n", argv[0], c);
      c = colon_first ? ':' : '?';
    } else {
      optarg = argv[optind++];
    }
    scan.next_char = nullptr;
  }
  return static_cast<unsigned char>(c);
}

int scan_options(int argc, char* const* argv_in, const char* optstring,
                 const struct option* longopts, int* longindex, bool long_only) {
  // The vector's pointers are reordered, never the texts they point to.
  char** argv = const_cast<char**>(argv_in);
  optarg = nullptr;
  if (optind == 0) initialise(optstring);
  // A negative index names no element: nothing before the vector is read.
  if (optind < 0) return -1;

  const char* letters = optstring;
  if (*letters == '-' || *letters == '+') ++letters;
  bool colon_first = *letters == ':';

  if (scan.next_char == nullptr || *scan.next_char == '\0') {
    if (int result = advance_to_option(argc, argv, longopts); result != 0) return result;
  }

  // The whole element at optind decides, also when resuming inside a cluster;
  // a caller that moved optind to the count or past it mid-cluster gets the
  // rest of the cluster as short options, with no element read beyond it.
  // Characters an element lacks count as NUL and are never read.
  const char* element = optind < argc ? argv[optind] : "";
  char second = element[0] != '\0' ? element[1] : '\0';
  bool more_than_two = second != '\0' && element[2] != '\0';
  if (longopts != nullptr && optind < argc &&
      (second == '-' ||
       (long_only && (more_than_two || find_letter(letters, second) == nullptr)))) {
    int result;
    if (scan_long(argc, argv, longopts, longindex, long_only, letters, colon_first, &result) ==
        LongResult::handled)
      return result;
  }
  return scan_short(argc, argv, letters, colon_first);
}

}  // namespace

extern "C" {

TESSEL_API int getopt(int argc, char* const* argv, const char* optstring) __THROW {
  return scan_options(argc, argv, optstring, nullptr, nullptr, false);
}

TESSEL_API int getopt_long(int argc, char* const* argv, const char* optstring,
                           const struct option* longopts, int* longindex) __THROW {
  return scan_options(argc, argv, optstring, longopts, longindex, false);
}

TESSEL_API int getopt_long_only(int argc, char* const* argv, const char* optstring,
                                const struct option* longopts, int* longindex) __THROW {
  return scan_options(argc, argv, optstring, longopts, longindex, true);
}

}  // extern "C"
