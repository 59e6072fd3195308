// platform/catalog/catalog.h -- the message-catalogue service: text domains
// bound to catalogue directories, look-ups of translations, and a counter
// that changes whenever the loaded catalogues change. Served by the C
// library's own catalogues; the library itself never translates.
#pragma once

// Look-ups in DOMAIN use the catalogues under DIRECTORY
// (DIRECTORY/LANG/LC_MESSAGES/DOMAIN.mo). Returns DIRECTORY, or NULL.
const char* plat_catalog_bind(const char* domain, const char* directory);
// Look-ups without a domain use DOMAIN from now on. Returns DOMAIN, or NULL.
const char* plat_catalog_select(const char* domain);
// The translation of MESSAGE in DOMAIN (NULL: the selected one) for CATEGORY
// (-1: the messages category), or MESSAGE itself when there is none or when
// its conversions differ from MESSAGE's (plat_catalog_conversions_match), so
// the result can always stand in MESSAGE's place as a format. The text
// belongs to the service: never free or change it.
const char* plat_catalog_lookup(const char* domain, const char* message, int category)
    __attribute__((format_arg(2)));
// Whether TRANSLATION takes the arguments of the format ORIGINAL: the same
// conversions in the same order, each with the same length modifier and
// argument type; flags and numeric width and precision may differ. "%%" is
// no conversion; a '%' that starts none, a '*' and a positional argument
// ("%1$s") make a text unusable.
bool plat_catalog_conversions_match(const char* original, const char* translation);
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
