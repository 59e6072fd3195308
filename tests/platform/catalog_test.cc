#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <string>

#include "platform/catalog/catalog.h"
#include "support/scratch_dir.h"

using tessel_test::ScratchDir;

namespace {

const char kLocaleDir[] = TESSEL_BINARY_DIR "/locale";
const char kMessage[] = "invalid mode `%s'";
const char kGerman[] = "ungültiger Modus „%s“";

// German through the build's catalogues; the C locale (whose messages are
// never translated) when the test ends.
class Catalog : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LANGUAGE", "de", 1);
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    ASSERT_NE(plat_catalog_bind("corvale", kLocaleDir), nullptr);
    ASSERT_NE(plat_catalog_select("corvale"), nullptr);
  }
  void TearDown() override {
    unsetenv("LANGUAGE");
    setlocale(LC_ALL, "C");
  }
};

TEST_F(Catalog, LookUpTranslatesThroughTheSelectedDomain) {
  EXPECT_STREQ(plat_catalog_lookup(nullptr, kMessage, -1), kGerman);
  EXPECT_STREQ(plat_catalog_lookup("corvale", kMessage, LC_MESSAGES), kGerman);
  const char unknown[] = "no such message";
  EXPECT_EQ(plat_catalog_lookup(nullptr, unknown, -1), unknown);
  setlocale(LC_ALL, "C");
  EXPECT_EQ(plat_catalog_lookup(nullptr, kMessage, -1), kMessage);
}

TEST_F(Catalog, CacheIsRefreshedOnlyWhenTheCataloguesChange) {
  MessageCache cache{};
  EXPECT_STREQ(plat_catalog_translate(&cache, kMessage), kGerman);
  EXPECT_EQ(cache.counter_seen, plat_catalog_counter());
  // An unchanged counter keeps what was fetched, whatever is asked.
  const char* first = cache.text;
  EXPECT_EQ(plat_catalog_translate(&cache, "anything"), first);

  // Binding the domain elsewhere changes the catalogues in use.
  ScratchDir empty;
  int before = plat_catalog_counter();
  plat_catalog_bind("corvale", empty.path().c_str());
  EXPECT_EQ(plat_catalog_translate(&cache, kMessage), kMessage);
  EXPECT_NE(cache.counter_seen, before);
}

}  // namespace
