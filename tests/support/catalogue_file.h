// Test helper: write a message catalogue byte by byte in the binary form the
// C library loads, so that a test can hold translations a catalogue
// compiler would refuse.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tessel_test {

// Writes DIR/LANGUAGE/LC_MESSAGES/DOMAIN.mo holding TRANSLATIONS (message ->
// translation) and a header that declares UTF-8.
inline void write_catalogue(const std::string& dir, const std::string& language,
                            const std::string& domain,
                            std::map<std::string, std::string> translations) {
  translations[""] = "Content-Type: text/plain; charset=UTF-8\n";
  // Layout: magic, revision, count, offset of the message table, offset of
  // the translation table, hash table size (none) and offset; each table
  // holds a length and an offset per entry; the NUL-terminated texts follow.
  // The messages are sorted bytewise (std::map's order), as the loader
  // searches them by bisection when there is no hash table.
  const uint32_t count = static_cast<uint32_t>(translations.size());
  const uint32_t messages_at = 7 * 4;
  const uint32_t translations_at = messages_at + count * 8;
  uint32_t text_at = translations_at + count * 8;
  std::vector<uint32_t> words = {0x950412de, 0, count, messages_at, translations_at, 0,
                                 text_at};
  std::vector<uint32_t> message_table, translation_table;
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
  words.insert(words.end(), message_table.begin(), message_table.end());
  words.insert(words.end(), translation_table.begin(), translation_table.end());

  std::filesystem::path folder = std::filesystem::path(dir) / language / "LC_MESSAGES";
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / (domain + ".mo"), std::ios::binary);
  // The magic number tells the loader the byte order; the host's is fine.
  out.write(reinterpret_cast<const char*>(words.data()),
            static_cast<std::streamsize>(words.size() * sizeof(uint32_t)));
  out << texts;
}

}  // namespace tessel_test
