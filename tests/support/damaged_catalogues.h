// Test helper: damaged message catalogues, each made from a sound one by
// one change, for the catalogue check and for the programs that translate.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

#include "tests/support/catalogue_file.h"

namespace tessel_test {

inline const std::map<std::string, std::string> kSmall = {
    {"cannot make directory `%s'", "kann Verzeichnis „%s“ nicht anlegen"},
    {"invalid mode `%s'", "ungültiger Modus „%s“"},
};

// Header word N's place in the file.
constexpr size_t header_word(int n) { return static_cast<size_t>(n) * 4; }

// Damage done to a sound catalogue: kSmall (three entries with the header,
// no hash table; the header's translation is the last text), the same with
// a hash table of 7 slots, or the minor revision 1 file.
struct Damage {
  const char* what;
  enum Base { plain, hashed, sysdep } base;
  void (*change)(std::string&);
  bool python_reads;  // Python's reader reads what is damaged
};

inline const Damage kDamages[] = {
    {"magic", Damage::plain, [](std::string& b) { set_word_at(b, 0, 0x950412df); }, true},
    {"major revision 2", Damage::plain, [](std::string& b) { set_word_at(b, header_word(1), 2u << 16); }, true},
    {"shorter than the header", Damage::plain, [](std::string& b) { b.resize(20); }, true},
    {"message table past the end", Damage::plain,
     [](std::string& b) { set_word_at(b, header_word(3), static_cast<uint32_t>(b.size()) - 4); }, true},
    {"translation table far past the end", Damage::plain,
     [](std::string& b) { set_word_at(b, header_word(4), 0xfffffff0); }, true},
    {"huge string count", Damage::plain, [](std::string& b) { set_word_at(b, header_word(2), 0x7fffffff); }, true},
    {"a message past the end", Damage::plain,
     [](std::string& b) { set_word_at(b, word_at(b, header_word(3)) + 4, static_cast<uint32_t>(b.size()) + 100); },
     true},
    {"a translation running past the end", Damage::plain,
     [](std::string& b) { set_word_at(b, word_at(b, header_word(4)), 0x7fffffff); }, true},
    {"the last text without its NUL", Damage::plain, [](std::string& b) { b.pop_back(); }, true},
    // The hash table: Python's reader never reads it. Expected by hand.
    {"huge hash size", Damage::hashed, [](std::string& b) { set_word_at(b, header_word(5), 0xffffffff); }, false},
    {"hash table past the end", Damage::hashed,
     [](std::string& b) { set_word_at(b, header_word(6), static_cast<uint32_t>(b.size()) - 8); }, false},
    {"hash entry past the string count", Damage::hashed,
     [](std::string& b) { set_word_at(b, word_at(b, header_word(6)) + 4 * 4, 4); }, false},
    {"every slot full: a probe never ends", Damage::hashed,
     [](std::string& b) {
       for (int i = 0; i < 7; ++i) set_word_at(b, word_at(b, header_word(6)) + 4 * i, 1);
     },
     false},
    // Four slots: a step of 2 from slot 1 visits 1 and 3 only.
    {"no empty slot among the odd ones", Damage::hashed,
     [](std::string& b) {
       set_word_at(b, header_word(5), 4);
       uint32_t hash = word_at(b, header_word(6));
       set_word_at(b, hash, 0), set_word_at(b, hash + 4, 1), set_word_at(b, hash + 8, 0), set_word_at(b, hash + 12, 2);
     },
     false},
    // Minor revision 1: Python reads none of its own tables.
    {"revision 0.1 without a hash table", Damage::sysdep,
     [](std::string& b) { set_word_at(b, header_word(5), 0); }, false},
    {"revision 0.1 header cut short", Damage::plain, [](std::string& b) {
       set_word_at(b, header_word(1), 1), set_word_at(b, header_word(5), 7), b.resize(40);
     }, true},
    {"segment table past the end", Damage::sysdep,
     [](std::string& b) { set_word_at(b, header_word(8), static_cast<uint32_t>(b.size()) - 4); }, false},
    {"huge segment count", Damage::sysdep, [](std::string& b) { set_word_at(b, header_word(7), 0xffffff); },
     false},
    {"segment name without its NUL", Damage::sysdep,
     [](std::string& b) { set_word_at(b, 84, 6); }, false},
    {"huge system-dependent string count", Damage::sysdep,
     [](std::string& b) { set_word_at(b, header_word(9), 0x40000000); }, false},
    {"system-dependent string past the end", Damage::sysdep,
     [](std::string& b) { set_word_at(b, 92, static_cast<uint32_t>(b.size())); }, false},
    {"segment list without its end", Damage::sysdep,
     [](std::string& b) { set_word_at(b, 120 + 16, 0); }, false},
    {"reference to a segment that is not there", Damage::sysdep,
     [](std::string& b) { set_word_at(b, 100 + 8, 1); }, false},
    {"static text without its NUL", Damage::sysdep,
     [](std::string& b) { set_word_at(b, 100 + 12, 6); }, false},
    {"static text past the end", Damage::sysdep,
     [](std::string& b) { set_word_at(b, 120, static_cast<uint32_t>(b.size()) - 4); }, false},
    // Room for the loader's one system-dependent string, but then none left.
    {"one empty slot for one system-dependent string", Damage::sysdep,
     [](std::string& b) {
       for (int i = 1; i < 4; ++i) set_word_at(b, 64 + 4 * i, 1);
     },
     false},
};

inline std::string base_image(Damage::Base base) {
  switch (base) {
    case Damage::plain: return catalogue_image(kSmall);
    case Damage::hashed: return catalogue_image(kSmall, 7);
    case Damage::sysdep: return sysdep_catalogue_image();
  }
  return {};
}

}  // namespace tessel_test
