// The message-catalogue service over the C library's gettext. The counter is
// the one the C library itself keeps of catalogue changes.
#include "platform/catalog/catalog.h"

#include <libintl.h>
#include <locale.h>

// Bumped by the C library whenever a catalogue is loaded or a binding or
// the selected domain changes.
extern "C" int _nl_msg_cat_cntr;

const char* plat_catalog_bind(const char* domain, const char* directory) {
  return bindtextdomain(domain, directory);
}

const char* plat_catalog_select(const char* domain) { return textdomain(domain); }

const char* plat_catalog_lookup(const char* domain, const char* message, int category) {
  // The C library would answer category -1 with the message untranslated;
  // here it means what callers intend by it: the messages category.
  return dcgettext(domain, message, category == -1 ? LC_MESSAGES : category);
}

int plat_catalog_counter() { return _nl_msg_cat_cntr; }

const char* plat_catalog_translate(MessageCache* cache, const char* message) {
  if (cache->text == nullptr || cache->counter_seen != plat_catalog_counter()) {
    cache->text = plat_catalog_lookup(nullptr, message, -1);
    cache->counter_seen = plat_catalog_counter();
  }
  return cache->text;
}
