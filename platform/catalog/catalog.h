// platform/catalog/catalog.h -- the message-catalogue service: text domains
// bound to catalogue directories, look-ups of translations, and a counter
// that changes whenever the loaded catalogues change. Served by the C
// library's own catalogues; the library itself never translates.
#pragma once

#include <stddef.h>

// Look-ups in DOMAIN use the catalogues under DIRECTORY
// (DIRECTORY/LANG/LC_MESSAGES/DOMAIN.mo). Returns DIRECTORY, or NULL.
const char* plat_catalog_bind(const char* domain, const char* directory);
// Look-ups without a domain use DOMAIN from now on. Returns DOMAIN, or NULL.
const char* plat_catalog_select(const char* domain);
// The translation of MESSAGE in DOMAIN (NULL: the selected one) for CATEGORY
// (-1: the messages category), or MESSAGE itself when there is none or when
// its conversions differ from MESSAGE's (plat_catalog_conversions_match) or
// a catalogue it may read is damaged (plat_catalog_files_sound), so the
// result can always stand in MESSAGE's place as a format. The text
// belongs to the service: never free or change it.
const char* plat_catalog_lookup(const char* domain, const char* message, int category)
    __attribute__((format_arg(2)));
// Whether TRANSLATION takes the arguments of the format ORIGINAL and prints
// them no wider: the same conversions in the same order, each with the same
// length modifier, argument type and precision (or none, as in ORIGINAL),
// and no width or one not greater than ORIGINAL's; flags may differ. "%%" is
// no conversion; a '%' that starts none, a '*' and a positional argument
// ("%1$s") make a text unusable.
bool plat_catalog_conversions_match(const char* original, const char* translation);
// Whether the SIZE bytes at DATA make a catalogue file that the C library
// can read without going outside them or looping: a known magic number and
// revision, every table and string inside the file, each string followed
// by its NUL, and a hash table whose entries name strings of the file and
// whose every probe reaches an empty slot.
bool plat_catalog_image_sound(const unsigned char* data, size_t size);
// Whether every catalogue file that a look-up in DOMAIN (NULL: the selected
// one) for CATEGORY may read, under the current language settings, is
// sound; a name under which there is no file counts as sound.
bool plat_catalog_files_sound(const char* domain, int category);
// The change counter; read it, never write it.
int plat_catalog_counter();

// One place where a program prints a translatable message: the translation
// last fetched there and the counter read right after fetching it.
struct MessageCache {
  const char* text;
  int counter_seen;
};
// MESSAGE translated in the selected domain, looked up again only when
// CACHE holds nothing yet or the catalogues changed since it was filled.
const char* plat_catalog_translate(MessageCache* cache, const char* message)
    __attribute__((format_arg(2)));
