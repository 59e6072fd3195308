// The option scanner on argument vectors built from the input: a byte of
// switches, then fields separated by NUL bytes: the option string, the
// long-option table, the operand flags (when switched on) and up to 32
// elements after the program name. Each text lives in a block of exactly its
// size. Every scan starts afresh (optind 0). Each call is checked on its own:
// a result the option string or the table allows, optarg inside an element,
// optind inside the vector, the index pointer written only for a recognised
// long option, an end in a bounded number of calls; at the end, the same
// pointers and the texts untouched. Without operand flags, the whole scan
// must also match a restatement of the scanning rules that walks the
// elements in their first order: the results, optarg and index of every
// call, then the vector (options and their arguments, "--", the operands
// skipped, the rest) and optind.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tessel.h"

namespace {

enum Switches : uint8_t {
  kEntryPoint = 3,     // 0 getopt, 1 getopt_long, 2 and 3 getopt_long_only
  kDiagnostics = 4,    // opterr 1, the diagnostics going to a null stream
  kIndexPointer = 8,   // a pointer for the record's index
  kPosixly = 16,       // POSIXLY_CORRECT present
  kOperandFlags = 32,  // a field holds the operand-flags variable
  kRescan = 64,        // scan the reordered vector once more
};
constexpr size_t kMaxElements = 32;
constexpr size_t kMaxRecords = 16;
constexpr int kUnset = -12345;

FILE* null_stream;
char flags_variable[64];
// The operand-flags variable's "name=value", handed to putenv: one buffer for
// every input, where setenv would keep each distinct value for good.
char flags_entry[64 + 8192];
int flag_target;

using Text = std::unique_ptr<char[]>;

Text exact_copy(const std::string& s) {
  Text copy(new char[s.size() + 1]);
  memcpy(copy.get(), s.c_str(), s.size() + 1);
  return copy;
}

struct Case {
  int entry = 0;
  Text optstring;
  std::vector<Text> names;
  std::vector<struct option> table;  // ended by a null record
  std::vector<Text> texts;           // element 0 first
  std::vector<std::string> originals;
  std::vector<char*> argv;
  bool index_pointer = false;
  bool operand_flags = false;
};

bool is_operand_text(const char* s) { return s[0] != '-' || s[1] == '\0'; }

bool inside_an_element(const Case& c, const char* p) {
  for (size_t i = 0; i < c.texts.size(); ++i)
    if (p >= c.texts[i].get() && p <= c.texts[i].get() + c.originals[i].size()) return true;
  return false;
}

struct Call {
  int result;
  const char* arg;
  int index;  // kUnset unless a record was recognised
};

struct Scan {
  std::vector<Call> calls;
  std::vector<char*> argv;  // without the terminating null pointer
  int optind = 0;
};

// The scan of START by the rules, element by element in their first order.
Scan expected_scan(const std::vector<char*>& start, const char* optstring,
                   const struct option* table, bool long_only) {
  const char* letters = optstring + (optstring[0] == '-' || optstring[0] == '+');
  const bool colon_first = letters[0] == ':';
  const bool in_order = optstring[0] == '-';
  const bool require_order = !in_order && (optstring[0] == '+' || getenv("POSIXLY_CORRECT"));
  auto letter = [&](char ch) -> const char* {
    return ch == '\0' || ch == ':' ? nullptr : strchr(letters, ch);
  };
  const size_t argc = start.size();
  Scan out;
  std::vector<char*> done = {start[0]}, skipped;
  size_t i = 1;
  auto call = [&](int result, const char* arg = nullptr, int index = kUnset) {
    out.calls.push_back({result, arg, index});
  };
  auto finish = [&](size_t rest) {
    out.argv = done;
    out.argv.insert(out.argv.end(), skipped.begin(), skipped.end());
    out.argv.insert(out.argv.end(), start.begin() + rest, start.end());
    out.optind = static_cast<int>(done.size());
    call(-1);
    return out;
  };

  for (;;) {
    if (!in_order && !require_order)
      while (i < argc && is_operand_text(start[i])) skipped.push_back(start[i++]);
    if (i < argc && strcmp(start[i], "--") == 0) {
      done.push_back(start[i++]);
      return finish(i);
    }
    if (i >= argc) return finish(argc);
    if (is_operand_text(start[i])) {
      if (require_order) return finish(i);
      call(1, start[i]);
      done.push_back(start[i++]);
      continue;
    }

    char* e = start[i];
    const size_t len = strlen(e);
    size_t pos = 1 + (table != nullptr && e[1] == '-');
    auto consume = [&]() { done.push_back(start[i++]); };
    bool consumed = false;
    while (!consumed) {
      // The whole element decides, also inside a cluster.
      if (table != nullptr &&
          (e[1] == '-' || (long_only && (len > 2 || letter(e[1]) == nullptr)))) {
        const char* name = e + pos;
        const size_t name_len = strcspn(name, "=");
        int found = -1;
        bool exact = false, ambiguous = false;
        for (int k = 0; table[k].name != nullptr; ++k) {
          if (strncmp(table[k].name, name, name_len) != 0) continue;
          if (strlen(table[k].name) == name_len) {
            found = k;
            exact = true;
            break;
          }
          if (found < 0) found = k;
          else ambiguous = true;
        }
        if (found >= 0 && !(ambiguous && !exact)) {
          consume();
          consumed = true;
          const struct option& o = table[found];
          const char* arg = nullptr;
          if (name[name_len] == '=') {
            if (o.has_arg == no_argument) {
              call('?');
              continue;
            }
            arg = name + name_len + 1;
          } else if (o.has_arg == required_argument) {
            if (i >= argc) {
              call(colon_first ? ':' : '?');
              continue;
            }
            arg = start[i];
            consume();
          }
          call(o.flag != nullptr ? 0 : o.val, arg, found);
          continue;
        }
        const bool single_dash = !(e[0] == '-' && e[1] == '-');
        if (ambiguous || !(long_only && single_dash && letter(e[pos]) != nullptr)) {
          call('?');
          consume();
          consumed = true;
          continue;
        }
      }
      const char ch = e[pos++];
      const bool exhausted = pos >= len;
      if (exhausted) {
        consume();
        consumed = true;
      }
      const char* spec = letter(ch);
      if (spec == nullptr) {
        call('?');
        continue;
      }
      const int result = static_cast<unsigned char>(ch);
      if (spec[1] != ':') {
        call(result);
        continue;
      }
      consumed = true;
      if (!exhausted) {
        call(result, e + pos);
        consume();
      } else if (spec[2] == ':') {
        call(result);
      } else if (i >= argc) {
        call(colon_first ? ':' : '?');
      } else {
        call(result, start[i]);
        consume();
      }
    }
  }
}

void scan(Case& c) {
  const int argc = static_cast<int>(c.argv.size()) - 1;  // argv ends with a null pointer
  const char* optstring = c.optstring.get();
  const char* letters = optstring + (optstring[0] == '-' || optstring[0] == '+');
  const bool colon_first = letters[0] == ':';
  const bool in_order = optstring[0] == '-';
  const struct option* longopts = c.entry == 0 ? nullptr : c.table.data();
  bool any_flag = false;
  for (const struct option& o : c.table) any_flag |= o.name != nullptr && o.flag != nullptr;

  Scan expected;
  if (!c.operand_flags)
    expected = expected_scan(std::vector<char*>(c.argv.begin(), c.argv.end() - 1), optstring,
                             longopts, c.entry == 2);

  size_t budget = c.texts.size() + 4;
  for (const std::string& s : c.originals) budget += s.size();

  optind = 0;
  for (size_t calls = 0;; ++calls) {
    if (calls > budget) abort();  // the scan does not come to an end
    int index = kUnset;
    int* index_out = c.index_pointer ? &index : nullptr;
    int r;
    switch (c.entry) {
      case 0: r = getopt(argc, c.argv.data(), optstring); break;
      case 1: r = getopt_long(argc, c.argv.data(), optstring, longopts, index_out); break;
      default: r = getopt_long_only(argc, c.argv.data(), optstring, longopts, index_out); break;
    }
    if (optind < 1 || optind > argc) abort();
    if (optarg != nullptr && !inside_an_element(c, optarg)) abort();
    if (!c.operand_flags) {
      if (calls >= expected.calls.size()) abort();
      const Call& want = expected.calls[calls];
      if (r != want.result || optarg != want.arg) abort();
      if (c.index_pointer && index != want.index) abort();
    }

    if (index != kUnset) {  // a recognised long option
      if (index < 0 || static_cast<size_t>(index) + 1 >= c.table.size()) abort();
      const struct option& o = c.table[index];
      if (r != (o.flag != nullptr ? 0 : o.val)) abort();
      if (o.flag != nullptr && flag_target != o.val) abort();
      if (o.has_arg == no_argument && optarg != nullptr) abort();
      if (o.has_arg == required_argument && optarg == nullptr) abort();
      continue;
    }
    if (r == -1) break;
    if (r == '?') continue;
    if (r == ':' && colon_first) continue;
    if (r == 1 && in_order && optarg != nullptr && optarg == c.argv[optind - 1]) continue;
    if (longopts != nullptr && !c.index_pointer) {
      // Without the index, a record's result cannot be told from a letter's.
      bool from_table = r == 0 && any_flag;
      for (const struct option& o : c.table) from_table |= o.name != nullptr && o.val == r;
      if (from_table) continue;
    }
    const char* spec = r > 0 && r < 256 && r != ':' ? strchr(letters, r) : nullptr;
    if (spec == nullptr) abort();  // neither a letter nor a documented result
    const bool required = spec[1] == ':' && spec[2] != ':';
    if (required && optarg == nullptr) abort();
    if (spec[1] != ':' && optarg != nullptr) abort();
  }

  // The same pointers, element 0 in its place, the texts as they were.
  if (c.argv[0] != c.texts[0].get() || c.argv[argc] != nullptr) abort();
  std::vector<char*> before, after(c.argv.begin(), c.argv.end() - 1);
  for (const Text& t : c.texts) before.push_back(t.get());
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  if (before != after) abort();
  for (size_t i = 0; i < c.texts.size(); ++i)
    if (memcmp(c.texts[i].get(), c.originals[i].c_str(), c.originals[i].size() + 1) != 0) abort();

  if (c.operand_flags) return;
  if (optind != expected.optind) abort();
  if (!std::equal(expected.argv.begin(), expected.argv.end(), c.argv.begin(), c.argv.end() - 1))
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  null_stream = fopen("/dev/null", "w");
  if (null_stream == nullptr) abort();
  snprintf(flags_variable, sizeof flags_variable, "_%d_Xar_nonoption_argv_flags_",
           static_cast<int>(getpid()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t switches = data[0];
  std::vector<std::string> fields;
  const uint8_t* end = data + size;
  for (const uint8_t* p = data + 1; p < end;) {
    const uint8_t* nul = std::find(p, end, 0);
    fields.emplace_back(reinterpret_cast<const char*>(p), nul - p);
    p = nul == end ? end : nul + 1;
  }
  size_t next = 0;
  auto take = [&]() { return next < fields.size() ? fields[next++] : std::string(); };

  Case c;
  c.entry = std::min(switches & kEntryPoint, 2);
  c.index_pointer = switches & kIndexPointer;
  c.optstring = exact_copy(take());

  // Records are separated by ','. A record's first byte chooses has_arg
  // (its value modulo 3) and, by bit 4, the flag; with bit 8 the next byte is
  // val, else val is 256 plus the record's index. The rest is the name.
  const std::string table = take();
  for (size_t at = 0; at <= table.size() && c.names.size() < kMaxRecords;) {
    size_t comma = std::min(table.find(',', at), table.size());
    std::string record = table.substr(at, comma - at);
    at = comma + 1;
    if (record.empty()) continue;
    const unsigned char control = record[0];
    int val = 256 + static_cast<int>(c.names.size());
    size_t name_at = 1;
    if ((control & 8) && record.size() > 1) {
      val = static_cast<unsigned char>(record[1]);
      name_at = 2;
    }
    c.names.push_back(exact_copy(record.substr(name_at)));
    c.table.push_back({c.names.back().get(), control % 3, (control & 4) ? &flag_target : nullptr,
                       val});
  }
  c.table.push_back({nullptr, 0, nullptr, 0});

  std::string operand_flags;
  c.operand_flags = switches & kOperandFlags;
  if (c.operand_flags) operand_flags = take();

  c.originals.push_back("prog");
  while (next < fields.size() && c.originals.size() <= kMaxElements) c.originals.push_back(take());
  for (const std::string& s : c.originals) c.texts.push_back(exact_copy(s));
  for (const Text& t : c.texts) c.argv.push_back(t.get());
  c.argv.push_back(nullptr);

  // A scan initialised under POSIXLY_CORRECT keeps the operand flags the
  // scan before it read: one initialisation without either variable forgets
  // those of the previous input.
  char program[] = "prog";
  char* const bare[] = {program, nullptr};
  optind = 0;
  opterr = 0;
  if (getopt(1, bare, "") != -1) abort();

  if (switches & kPosixly) setenv("POSIXLY_CORRECT", "", 1);
  if (c.operand_flags) {
    snprintf(flags_entry, sizeof flags_entry, "%s=%s", flags_variable, operand_flags.c_str());
    putenv(flags_entry);
  }
  FILE* saved_stderr = stderr;
  opterr = (switches & kDiagnostics) != 0;
  if (opterr) stderr = null_stream;

  scan(c);
  if (switches & kRescan) scan(c);

  stderr = saved_stderr;
  unsetenv("POSIXLY_CORRECT");
  unsetenv(flags_variable);
  return 0;
}
