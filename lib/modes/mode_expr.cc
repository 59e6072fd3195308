// Mode expressions: an octal number or symbolic clauses such as u+rwx,go-w,
// compiled once into a list of edits and applied to any number of modes.
// After an operator, s, h and a add the attribute bits system, hidden and
// archive; the set-id bits are reached through the octal form only.
#include "tessel.h"

#include "platform/host/host_calls.h"

namespace {

constexpr unsigned kAllBits = 077777;       // permissions, special and attribute bits
constexpr unsigned kOctalLimit = 07777;
constexpr unsigned kMaskedBits = 022;       // group and others write
constexpr unsigned kTypeField = 0160000;
constexpr unsigned kDirectoryType = 040000;

// The value of TEXT as an octal numeral, or -1 when it is empty or holds
// anything but the digits 0 to 7. Values above 07777 stay just above it, so
// a numeral of any length cannot overflow.
long octal_value(const char* text) {
  if (*text == '\0') return -1;
  long value = 0;
  for (; *text >= '0' && *text <= '7'; ++text) {
    value = value * 8 + (*text - '0');
    if (value > static_cast<long>(kOctalLimit)) value = kOctalLimit + 1;
  }
  return *text == '\0' ? value : -1;
}

unsigned who_bits(char c) {
  switch (c) {
    case 'u': return 04700;
    case 'g': return 02070;
    case 'o': return 01007;
    case 'a': return kAllBits;
    default: return 0;
  }
}

int masked_operation_bit(char op) {
  switch (op) {
    case '=': return MASK_ON_SET;
    case '+': return MASK_ON_ADD;
    default: return MASK_ON_REMOVE;
  }
}

mode_edit* new_edit(char op, uint8_t flags, unsigned affected, unsigned value) {
  auto* edit = static_cast<mode_edit*>(host().malloc(sizeof(mode_edit)));
  if (edit == nullptr) return nullptr;
  edit->op = op;
  edit->flags = flags;
  edit->affected = static_cast<uint16_t>(affected);
  edit->value = static_cast<uint16_t>(value);
  edit->next = nullptr;
  return edit;
}

enum class Letter { added, not_a_letter, misplaced };

// Adds the bits of the permission letter LETTER to EDIT.
Letter add_permission(mode_edit* edit, char letter) {
  unsigned add = 0;
  switch (letter) {
    case 'r': add = edit->affected & 0444u; break;
    case 'w': add = edit->affected & 0222u; break;
    case 'x': add = edit->affected & 0111u; break;
    case 'X':
      edit->flags |= EDIT_CONDITIONAL_EXECUTE;
      add = edit->affected & 0111u;
      break;
    case 't': add = edit->affected & 01000u; break;
    case 's': add = 040000; break;
    case 'h': add = 020000; break;
    case 'a': add = 010000; break;
    case 'u':
    case 'g':
    case 'o':
      // A class is copied whole: it cannot follow letters that set bits.
      if (edit->value != 0) return Letter::misplaced;
      edit->flags |= EDIT_COPY_CLASS;
      add = letter == 'u' ? 0700 : letter == 'g' ? 070 : 07;
      break;
    default: return Letter::not_a_letter;
  }
  edit->value = static_cast<uint16_t>(edit->value | add);
  return Letter::added;
}

}  // namespace

extern "C" {

TESSEL_API mode_edit* mode_compile(const char* text, int masked_operations) {
  long octal = octal_value(text);
  if (octal >= 0) {
    if (octal > static_cast<long>(kOctalLimit)) return MODE_EDITS_INVALID;
    mode_edit* edit = new_edit('=', 0, kOctalLimit, static_cast<unsigned>(octal));
    return edit != nullptr ? edit : MODE_EDITS_NO_MEMORY;
  }

  mode_edit* head = nullptr;
  mode_edit** tail = &head;
  const char* p = text;
  for (;;) {
    unsigned who = 0;
    for (; who_bits(*p) != 0; ++p) who |= who_bits(*p);
    const bool uses_mask = who == 0;
    if (uses_mask) who = kAllBits;

    while (*p == '=' || *p == '+' || *p == '-') {
      char op = *p++;
      unsigned affected = who;
      if (uses_mask && (masked_operations & masked_operation_bit(op)) != 0)
        affected &= ~kMaskedBits;
      mode_edit* edit = new_edit(op, 0, affected, 0);
      if (edit == nullptr) {
        mode_free(head);
        return MODE_EDITS_NO_MEMORY;
      }
      *tail = edit;
      tail = &edit->next;
      Letter letter;
      while ((letter = add_permission(edit, *p)) == Letter::added) ++p;
      if (letter == Letter::misplaced) {
        mode_free(head);
        return MODE_EDITS_INVALID;
      }
    }

    if (*p == ',') {
      ++p;
      continue;
    }
    if (*p != '\0') {
      mode_free(head);
      return MODE_EDITS_INVALID;
    }
    return head;  // no edit at all is MODE_EDITS_INVALID, the null pointer
  }
}

TESSEL_API uint16_t mode_adjust(unsigned int old_mode, const mode_edit* edits) {
  unsigned mode = old_mode & kAllBits;
  for (const mode_edit* edit = edits; edit != nullptr; edit = edit->next) {
    unsigned value;
    if (edit->flags & EDIT_COPY_CLASS) {
      value = mode & edit->value;
      if (edit->value & 0700)
        value |= (value >> 3) | (value >> 6);
      else if (edit->value & 070)
        value |= (value << 3) | (value >> 3);
      else
        value |= (value << 3) | (value << 6);
      value &= edit->affected;
    } else {
      value = edit->value;
      // X gives search permission only to directories and to files that
      // someone may already execute; the file type is the original mode's.
      if ((edit->flags & EDIT_CONDITIONAL_EXECUTE) &&
          (old_mode & kTypeField) != kDirectoryType && (mode & 0111) == 0)
        value &= ~0111u;
    }
    switch (edit->op) {
      case '=': mode = (mode & ~static_cast<unsigned>(edit->affected)) | value; break;
      case '+': mode |= value; break;
      case '-': mode &= ~value; break;
    }
  }
  return static_cast<uint16_t>(mode);
}

TESSEL_API void mode_free(mode_edit* edits) {
  while (edits != nullptr) {
    mode_edit* next = edits->next;
    host().free(edits);
    edits = next;
  }
}

}  // extern "C"
