// mode_compile, mode_adjust and mode_free on arbitrary expressions. Input: a
// byte of masked operations, the expression, a NUL, then old modes four
// bytes each (a few fixed ones are always tried too). The expression lives
// in a block of exactly its size. A plain restatement of the expression
// rules below must agree with the library on validity, on every edit of the
// list, and on the adjusted modes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "tessel.h"

namespace {

struct Edit {
  char op;
  unsigned flags, affected, value;
};

std::optional<std::vector<Edit>> expected_edits(const char* text, int masked) {
  // An octal numeral: the whole text is digits 0 to 7, its value at most 07777.
  size_t digits = strspn(text, "01234567");
  if (digits > 0 && text[digits] == '\0') {
    unsigned value = 0;
    for (size_t i = 0; i < digits; ++i) {
      value = value * 8 + static_cast<unsigned>(text[i] - '0');
      if (value > 07777) return std::nullopt;
    }
    return std::vector<Edit>{{'=', 0, 07777, value}};
  }

  std::vector<Edit> edits;
  const char* p = text;
  for (;;) {
    unsigned who = 0;
    for (;; ++p) {
      if (*p == 'u') who |= 04700;
      else if (*p == 'g') who |= 02070;
      else if (*p == 'o') who |= 01007;
      else if (*p == 'a') who |= 077777;
      else break;
    }
    const bool masked_clause = who == 0;
    if (masked_clause) who = 077777;
    while (*p == '=' || *p == '+' || *p == '-') {
      Edit edit = {*p, 0, who, 0};
      int bit = *p == '=' ? MASK_ON_SET : *p == '+' ? MASK_ON_ADD : MASK_ON_REMOVE;
      if (masked_clause && (masked & bit)) edit.affected &= ~022u;
      for (++p;; ++p) {
        const char c = *p;
        if (c == 'r') edit.value |= edit.affected & 0444;
        else if (c == 'w') edit.value |= edit.affected & 0222;
        else if (c == 'x') edit.value |= edit.affected & 0111;
        else if (c == 'X') edit.flags |= EDIT_CONDITIONAL_EXECUTE, edit.value |= edit.affected & 0111;
        else if (c == 't') edit.value |= edit.affected & 01000;
        else if (c == 's') edit.value |= 040000;
        else if (c == 'h') edit.value |= 020000;
        else if (c == 'a') edit.value |= 010000;
        else if (c == 'u' || c == 'g' || c == 'o') {
          if (edit.value != 0) return std::nullopt;
          edit.flags |= EDIT_COPY_CLASS;
          edit.value = c == 'u' ? 0700 : c == 'g' ? 070 : 07;
        } else {
          break;
        }
      }
      edits.push_back(edit);
    }
    if (*p == ',') {
      ++p;
      continue;
    }
    if (*p != '\0' || edits.empty()) return std::nullopt;
    return edits;
  }
}

unsigned expected_mode(unsigned old, const std::vector<Edit>& edits) {
  unsigned mode = old & 077777;
  for (const Edit& e : edits) {
    unsigned v;
    if (e.flags & EDIT_COPY_CLASS) {
      // The mode's bits under the class's value, copied from the class to
      // the other two (letters after u, g or o stay in the value).
      v = mode & e.value;
      if (e.value & 0700) v |= v >> 3 | v >> 6;
      else if (e.value & 070) v |= v << 3 | v >> 3;
      else v |= v << 3 | v << 6;
      v &= e.affected;
    } else {
      v = e.value;
      bool directory = (old & 0160000) == 040000;  // the type field of a 16-bit mode
      if ((e.flags & EDIT_CONDITIONAL_EXECUTE) && !directory && (mode & 0111) == 0) v &= ~0111u;
    }
    if (e.op == '=') mode = (mode & ~e.affected) | v;
    else if (e.op == '+') mode |= v;
    else mode &= ~v;
  }
  return mode;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int masked = data[0] & 7;
  const uint8_t* text = data + 1;
  const uint8_t* text_end = std::find(text, data + size, 0);
  std::unique_ptr<char[]> expression(new char[text_end - text + 1]);
  memcpy(expression.get(), text, text_end - text);
  expression[text_end - text] = '\0';

  std::vector<unsigned> old_modes = {0, 0777, 040000, 0100644, 0177777, 0xFFFFFFFFu};
  for (const uint8_t* p = text_end + 1; p + 4 <= data + size; p += 4) {
    uint32_t m;
    memcpy(&m, p, 4);
    old_modes.push_back(m);
  }

  const auto expected = expected_edits(expression.get(), masked);
  mode_edit* edits = mode_compile(expression.get(), masked);
  if (edits == MODE_EDITS_NO_MEMORY) abort();
  if (!expected) {
    if (edits != MODE_EDITS_INVALID) abort();
    return 0;
  }
  if (edits == MODE_EDITS_INVALID) abort();
  const mode_edit* e = edits;
  for (const Edit& want : *expected) {
    if (e == nullptr || e->op != want.op || e->flags != want.flags ||
        e->affected != want.affected || e->value != want.value)
      abort();
    e = e->next;
  }
  if (e != nullptr) abort();
  for (unsigned old : old_modes)
    if (mode_adjust(old, edits) != expected_mode(old, *expected)) abort();
  mode_free(edits);
  return 0;
}
