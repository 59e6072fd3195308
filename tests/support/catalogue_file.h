// Test helper: write a message catalogue byte by byte in the binary form the
// C library loads, so that a test can hold translations a catalogue
// compiler would refuse, and damage the tables of a sound one.
#pragma once

#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tessel_test {

// Header words: magic, revision, string count, offsets of the message and
// translation tables, hash table size and offset; in minor revision 1 also
// the count and offset of the system-dependent segments, the count of the
// system-dependent strings and the offsets of their two tables.
enum CatalogueWord {
  kMagicWord, kRevision, kCount, kMessagesAt, kTranslationsAt, kHashSize, kHashAt,
  kSegmentCount, kSegmentsAt, kSysdepCount, kSysdepMessagesAt, kSysdepTranslationsAt,
};

// The 32-bit word at byte OFFSET of a catalogue in the host's byte order.
inline uint32_t word_at(const std::string& bytes, size_t offset) {
  uint32_t w;
  memcpy(&w, bytes.data() + offset, sizeof w);
  return w;
}
inline void set_word_at(std::string& bytes, size_t offset, uint32_t w) {
  memcpy(bytes.data() + offset, &w, sizeof w);
}

// The bytes of a catalogue holding TRANSLATIONS (message -> translation) and
// a header that declares UTF-8. With HASH_SIZE above 2 a hash table of that
// many slots follows the two tables: entry I sits in slot I and the rest
// are empty (sound, but not where the loader's hash function would look,
// so the loader finds nothing through it).
inline std::string catalogue_image(std::map<std::string, std::string> translations,
                                   uint32_t hash_size = 0) {
  translations[""] = "Content-Type: text/plain; charset=UTF-8\n";
  // Each table holds a length and an offset per entry; the NUL-terminated
  // texts follow. The messages are sorted bytewise (std::map's order), as
  // the loader searches them by bisection when there is no hash table.
  const uint32_t count = static_cast<uint32_t>(translations.size());
  if (hash_size <= 2) hash_size = 0;
  const uint32_t messages_at = 7 * 4;
  const uint32_t translations_at = messages_at + count * 8;
  const uint32_t hash_at = translations_at + count * 8;
  const uint32_t text_at = hash_at + hash_size * 4;
  std::vector<uint32_t> words = {0x950412de,      0,         count, messages_at,
                                 translations_at, hash_size, hash_at};
  std::vector<uint32_t> message_table, translation_table, hash_table(hash_size);
  std::string texts;
  for (auto& [message, translation] : translations) {
    message_table.push_back(static_cast<uint32_t>(message.size()));
    message_table.push_back(text_at + static_cast<uint32_t>(texts.size()));
    texts += message + '\0';
  }
  for (auto& [message, translation] : translations) {
    translation_table.push_back(static_cast<uint32_t>(translation.size()));
    translation_table.push_back(text_at + static_cast<uint32_t>(texts.size()));
    texts += translation + '\0';
  }
  for (uint32_t i = 0; i < count && i < hash_size; ++i) hash_table[i] = i + 1;
  for (const auto* table : {&message_table, &translation_table, &hash_table})
    words.insert(words.end(), table->begin(), table->end());
  // The magic number tells the loader the byte order; the host's is fine.
  std::string bytes(reinterpret_cast<const char*>(words.data()), words.size() * 4);
  return bytes + texts;
}

// A sound catalogue of minor revision 1: the header and one message whose
// number of 64-bit integer takes the platform's conversion, "%<PRId64>
// files" -> "%<PRId64> Dateien", in a hash table of 5 slots.
inline std::string sysdep_catalogue_image() {
  const std::string header = "Content-Type: text/plain; charset=UTF-8\n";
  // Offsets worked out by hand: 12 header words (48 bytes), the two
  // one-entry tables (48, 56), the hash table (64, 20 bytes), the segment
  // table (84), the two system-dependent tables (92, 96), the two
  // system-dependent strings of 5 words each (100, 120), then the texts
  // (140): "", the header, "PRId64", "% files", "% Dateien".
  const uint32_t texts = 140, header_at = texts + 1;
  const uint32_t segment_at = header_at + static_cast<uint32_t>(header.size()) + 1;
  const uint32_t files_at = segment_at + 7, dateien_at = files_at + 8;
  const std::vector<uint32_t> words = {
      0x950412de, 1, 1, 48, 56, 5, 64, 1, 84, 1, 92, 96,  // header
      0, texts,                                           // message table
      static_cast<uint32_t>(header.size()), header_at,    // translation table
      1, 0, 0, 0, 0,                                      // hash table
      7, segment_at,                                      // segments
      100, 120,                                           // system-dependent tables
      files_at, 1, 0, 7, 0xffffffff,                      // "%" PRId64 " files"
      dateien_at, 1, 0, 9, 0xffffffff,                    // "%" PRId64 " Dateien"
  };
  std::string bytes(reinterpret_cast<const char*>(words.data()), words.size() * 4);
  bytes += std::string("\0", 1) + header + '\0' + "PRId64" + '\0' + "% files" + '\0' +
           "% Dateien" + '\0';
  return bytes;
}

// Writes BYTES as DIR/LANGUAGE/LC_MESSAGES/DOMAIN.mo.
inline void write_catalogue_file(const std::string& dir, const std::string& language,
                                 const std::string& domain, const std::string& bytes) {
  std::filesystem::path folder = std::filesystem::path(dir) / language / "LC_MESSAGES";
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / (domain + ".mo"), std::ios::binary);
  out << bytes;
}

// Writes DIR/LANGUAGE/LC_MESSAGES/DOMAIN.mo holding TRANSLATIONS.
inline void write_catalogue(const std::string& dir, const std::string& language,
                            const std::string& domain,
                            std::map<std::string, std::string> translations) {
  write_catalogue_file(dir, language, domain, catalogue_image(std::move(translations)));
}

}  // namespace tessel_test
