#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "platform/catalog/catalog.h"
#include "tests/support/catalogue_file.h"
#include "tests/support/damaged_catalogues.h"
#include "tests/support/env_var.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

using tessel_test::header_word;
using tessel_test::base_image;
using tessel_test::catalogue_image;
using tessel_test::Damage;
using tessel_test::kDamages;
using tessel_test::kSmall;
using tessel_test::EnvVar;
using tessel_test::RunOptions;
using tessel_test::run_program;
using tessel_test::ScratchDir;
using tessel_test::set_word_at;
using tessel_test::sysdep_catalogue_image;
using tessel_test::word_at;
using tessel_test::write_catalogue;
using tessel_test::write_catalogue_file;

namespace {

const char kLocaleDir[] = TESSEL_BINARY_DIR "/locale";
const char kMessage[] = "invalid mode `%s'";
const char kGerman[] = "ungültiger Modus „%s“";

// German through the build's catalogues; the C locale (whose messages are
// never translated) and the process's LANGUAGE when the test ends.
class Catalog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    ASSERT_NE(plat_catalog_bind("corvale", kLocaleDir), nullptr);
    ASSERT_NE(plat_catalog_select("corvale"), nullptr);
  }
  void TearDown() override { setlocale(LC_ALL, "C"); }
  EnvVar language_{"LANGUAGE", "de"};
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

struct ConversionCase {
  const char* original;
  const char* translation;
  bool match;
};

// Expected values by hand, from what each text would have printf read.
constexpr ConversionCase kConversionCases[] = {
    {"invalid mode `%s'", "ungültiger Modus „%s“", true},
    {"", "", true},
    {"plain", "schlicht", true},
    // Flags may differ, and a width may narrow; "%%" is text.
    {"%20.5s", "%-20.5s", true},
    {"%5d: %s", "%+05d: %#s", true},
    {"%10s", "%-3s", true},
    {"%10s", "%s", true},
    {"%.0f", "%.f", true},  // one precision spelt two ways
    {"%s", "100%% %s", true},
    {"plain", "100%%", true},
    // Another spelling of the same argument type.
    {"%d", "%i", true},
    {"%x", "%u", true},
    {"%lld", "%qd", true},
    {"%zu", "%Zu", true},
    {"%jd", "%ji", true},
    {"%.2g", "%.2e", true},
    {"%Lf", "%LA", true},
    // Number, order and type.
    {"%f", "%d", false},
    {"%d", "%f", false},
    {"%f", "%Lf", false},
    {"%s", "", false},
    {"plain", "%s", false},
    {"%s", "%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s", false},
    {"%s", "%n", false},
    {"%s", "%d %ls", false},
    {"%d %s", "%s %d", false},
    {"%d", "%u", false},
    {"%d", "%c", false},
    {"%s", "%p", false},
    {"%s", "%%s", false},
    // Length modifiers.
    {"%s", "%ls", false},
    {"%s", "%S", false},
    {"%ld", "%d", false},
    {"%ld", "%lld", false},
    {"%d", "%hd", false},
    // Wider than the message, or another precision: the field could fill
    // gigabytes, or hide the argument.
    {"%s", "%2147483647s", false},
    {"%2147483646s", "%2147483647s", false},
    {"%s", "%99999999999999999999s", false},
    {"%5d", "%6d", false},
    {"%s", "%-20.5s", false},
    {"%d: %s", "%+05d: %#s", false},
    {"%s", "%.0s", false},
    {"%s", "%.s", false},
    {"%.3s", "%.2s", false},
    {"%.3s", "%s", false},
    {"%g", "%.2e", false},
    // '*' and positional arguments, even for the same arguments.
    {"%d", "%*d", false},
    {"%s", "%.*s", false},
    {"%s", "%1$s", false},
    // A '%' that starts no conversion; "% s" is one, with a space flag.
    {"plain", "100%", false},
    {"%s", "%s 100%", false},
    {"%s", "%y%s", false},
    {"plain", "50% sicher", false},
};

TEST(CatalogConversions, TranslationMustTakeTheMessagesArguments) {
  for (const auto& c : kConversionCases) {
    SCOPED_TRACE(std::string(c.original) + " -> " + c.translation);
    EXPECT_EQ(plat_catalog_conversions_match(c.original, c.translation), c.match);
  }
}

// A catalogue no compiler would have let through: each translation that
// asks for other arguments is passed over for its message.
TEST_F(Catalog, TranslationWithOtherConversionsGivesTheMessage) {
  struct Entry {
    std::string message, translation;
    bool used;
  };
  const Entry entries[] = {
      {"created directory `%s'", "%n", false},
      {"invalid mode `%s'", "%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s", false},
      {"cannot make directory `%s'", "%d %ls", false},
      {"Try `%s --help' for more information.\n", "%1$s --help\n", false},
      {"virtual memory exhausted", "Speicher zu 100% voll", false},
      {"Usage: %s [OPTION] DIRECTORY...\n", "Aufruf: %-s [OPTION]\n", true},
      {"name `%s'", "Name %2147483647s", false},
      {"name `%s'.", "Name %.0s.", false},
      {"Create the DIRECTORY(ies).\n", "Zu 100%% sicher.\n", true},
  };
  std::map<std::string, std::string> catalogue;
  for (const auto& e : entries) catalogue[e.message] = e.translation;
  ScratchDir dir;
  write_catalogue(dir.path(), "xx", "corvale", catalogue);
  EnvVar language("LANGUAGE", "xx");
  ASSERT_NE(plat_catalog_bind("corvale", dir.path().c_str()), nullptr);
  for (const auto& e : entries) {
    SCOPED_TRACE(e.message);
    const std::string& want = e.used ? e.translation : e.message;
    EXPECT_EQ(plat_catalog_lookup(nullptr, e.message.c_str(), -1), want);
    MessageCache cache{};
    EXPECT_EQ(plat_catalog_translate(&cache, e.message.c_str()), want);
  }
}

bool image_sound(const std::string& bytes) {
  return plat_catalog_image_sound(reinterpret_cast<const unsigned char*>(bytes.data()),
                                  bytes.size());
}

TEST(CatalogImage, SoundImagesPass) {
  EXPECT_TRUE(image_sound(catalogue_image(kSmall)));
  EXPECT_TRUE(image_sound(catalogue_image(kSmall, 7)));
  EXPECT_TRUE(image_sound(catalogue_image({}, 3)));
  EXPECT_TRUE(image_sound(sysdep_catalogue_image()));
  // In the other byte order: every word swapped, the texts as they are.
  std::string swapped = catalogue_image(kSmall, 7);
  for (size_t i = 0; i < 7 + 2 * 6 + 7; ++i)  // header, two tables of 3, 7 slots
    set_word_at(swapped, i * 4, __builtin_bswap32(word_at(swapped, i * 4)));
  EXPECT_TRUE(image_sound(swapped));
  // What the catalogue compiler made for the build, with its hash table.
  std::ifstream in(std::string(kLocaleDir) + "/de/LC_MESSAGES/corvale.mo", std::ios::binary);
  std::string compiled((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(compiled.size(), 28u);
  EXPECT_GT(word_at(compiled, header_word(5)), 2u);
  EXPECT_TRUE(image_sound(compiled));
}

TEST(CatalogImage, DamagedImagesFail) {
  for (const auto& d : kDamages) {
    std::string bytes = base_image(d.base);
    d.change(bytes);
    EXPECT_FALSE(image_sound(bytes)) << d.what;
  }
  EXPECT_FALSE(image_sound(""));
}

// Python's gettext as an independent reader: it takes the sound images
// and refuses every damaged one whose damage lies in what it reads.
TEST(CatalogImage, PythonsReaderAgrees) {
  ScratchDir dir;
  RunOptions options;
  options.env = {"PATH=/usr/local/bin:/usr/bin:/bin"};
  auto python_takes = [&](const std::string& bytes) {
    write_catalogue_file(dir.path(), "xx", "t", bytes);
    auto r = run_program({"python3", "-c",
                          "import gettext, sys\n"
                          "gettext.GNUTranslations(open(sys.argv[1], 'rb'))\n",
                          dir.path("xx/LC_MESSAGES/t.mo")},
                         options);
    if (r.status == 127) return -1;
    return r.status == 0 ? 1 : 0;
  };
  int got = python_takes(catalogue_image(kSmall));
  if (got == -1) GTEST_SKIP() << "no python3 here";
  EXPECT_EQ(got, 1);
  EXPECT_EQ(python_takes(catalogue_image(kSmall, 7)), 1);
  EXPECT_EQ(python_takes(sysdep_catalogue_image()), 1);
  for (const auto& d : kDamages) {
    if (!d.python_reads) continue;
    std::string bytes = base_image(d.base);
    d.change(bytes);
    EXPECT_EQ(python_takes(bytes), 0) << d.what;
  }
}

// Each damaged catalogue, where the look-up would read it: the message
// comes back, and the C library never reads the file (it would crash or
// hang the test).
TEST_F(Catalog, DamagedCataloguesGiveTheMessage) {
  const char message[] = "cannot make directory `%s'";
  for (const auto& d : kDamages) {
    SCOPED_TRACE(d.what);
    std::string bytes = base_image(d.base);
    d.change(bytes);
    ScratchDir dir;
    write_catalogue_file(dir.path(), "xx", "corvale", bytes);
    EnvVar language("LANGUAGE", "yy:xx");
    ASSERT_NE(plat_catalog_bind("corvale", dir.path().c_str()), nullptr);
    EXPECT_FALSE(plat_catalog_files_sound(nullptr, LC_MESSAGES));
    EXPECT_EQ(plat_catalog_lookup(nullptr, message, -1), message);
  }
  // The sound one is used.
  ScratchDir dir;
  write_catalogue(dir.path(), "xx", "corvale", kSmall);
  EnvVar language("LANGUAGE", "xx");
  ASSERT_NE(plat_catalog_bind("corvale", dir.path().c_str()), nullptr);
  EXPECT_STREQ(plat_catalog_lookup(nullptr, message, -1), kSmall.at(message).c_str());
}

// Every name the search may fall back on is checked: from a locale name
// with territory, code set and modifier down to the bare language, and
// what a locale alias stands for. "de.utf8" is "de.UTF-8" spelt the way
// the search normalizes code sets.
TEST_F(Catalog, EveryFallBackOfTheLanguageIsChecked) {
  std::string bad = catalogue_image(kSmall);
  bad.pop_back();
  struct Case {
    const char* language;
    const char* folder;
    bool sound;
  };
  const Case cases[] = {
      {"de_AT.UTF-8@euro", "de", false},
      {"de_AT.UTF-8@euro", "de.utf8", false},
      {"de_AT.UTF-8@euro", "de_AT@euro", false},
      {"de_AT.UTF-8@euro", "de_AT.UTF-8@euro", false},
      {"xx:de_AT", "de", false},
      {"de_AT", "de_AT.UTF-8", true},  // never a fall-back of a shorter name
      {"de", "fr", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " with " + c.folder);
    ScratchDir dir;
    write_catalogue_file(dir.path(), c.folder, "corvale", bad);
    EnvVar language("LANGUAGE", c.language);
    ASSERT_NE(plat_catalog_bind("corvale", dir.path().c_str()), nullptr);
    EXPECT_EQ(plat_catalog_files_sound(nullptr, LC_MESSAGES), c.sound);
  }
  // A locale alias of the system, matched without regard to case, for a
  // name with a code set: "german" is "de_DE.ISO-8859-1" where it is set.
  std::ifstream aliases("/usr/share/locale/locale.alias");
  std::string text((std::istreambuf_iterator<char>(aliases)), std::istreambuf_iterator<char>());
  if (text.find("\ngerman\t\tde_DE.ISO-8859-1\n") != std::string::npos) {
    ScratchDir dir;
    write_catalogue_file(dir.path(), "de.iso88591", "corvale", bad);
    EnvVar language("LANGUAGE", "German");
    ASSERT_NE(plat_catalog_bind("corvale", dir.path().c_str()), nullptr);
    EXPECT_FALSE(plat_catalog_files_sound(nullptr, LC_MESSAGES));
  }
  // Under the C locale nothing is read, whatever LANGUAGE says.
  ScratchDir dir;
  write_catalogue_file(dir.path(), "de", "corvale", bad);
  EnvVar language("LANGUAGE", "de");
  ASSERT_NE(plat_catalog_bind("corvale", dir.path().c_str()), nullptr);
  EXPECT_FALSE(plat_catalog_files_sound(nullptr, LC_MESSAGES));
  setlocale(LC_ALL, "C");
  EXPECT_TRUE(plat_catalog_files_sound(nullptr, LC_MESSAGES));
}

}  // namespace
