// get_date on the layouts machines write: a date and a time joined by a
// glued T, offsets with a colon, fractions of a second, the basic layout of
// calendar files and @SECONDS. Expected values come from Python 3.11's
// datetime.fromisoformat and zoneinfo (whole seconds: the floor of
// timestamp()); texts in other layouts name the same instants.
#include <gtest/gtest.h>

#include "lib/datetime/date_parse.h"
#include "tests/support/capture.h"
#include "tests/support/zone_scope.h"
#include "tessel.h"

namespace {

using tessel_test::ZoneScope;

const char* const kZones[] = {"UTC", "America/New_York", "Asia/Kathmandu"};

struct LayoutCase {
  const char* text;
  int32_t want[3];  // in the zones of kZones, in that order
};

// Same instant in every zone: the text names its offset, or is @SECONDS.
#define ANYWHERE(t) {t, t, t}

constexpr LayoutCase kLayoutCases[] = {
    // Local times: the offset the zone had on that date.
    {"2024-06-17T08:45", {1718613900, 1718628300, 1718593200}},
    {"2024-06-17t08:45:30", {1718613930, 1718628330, 1718593230}},
    {"2024-06-17T8:45pm", {1718657100, 1718671500, 1718636400}},
    {"6/17/2024T08:45", {1718613900, 1718628300, 1718593200}},  // any calendar date
    {"20240617T08:45", {1718613900, 1718628300, 1718593200}},
    // New York kept daylight time through January 1974; Kathmandu was
    // 5:30 east until 1986.
    {"1974-01-10T12:00", {127051200, 127065600, 127031400}},
    // Fractions of 1, 3, 9 and 12 digits are dropped.
    {"2024-06-17T08:45:30.5", {1718613930, 1718628330, 1718593230}},
    {"2024-06-17T08:45:30.123", {1718613930, 1718628330, 1718593230}},
    {"2024-06-17T08:45:30.123456789", {1718613930, 1718628330, 1718593230}},
    {"2024-06-17 08:45:30.123456789012", {1718613930, 1718628330, 1718593230}},
    {"2024-06-17T08:45:30.999 pm", {1718657130, 1718671530, 1718636430}},
    // The basic layout.
    {"20240617T084530", {1718613930, 1718628330, 1718593230}},
    {"20240617t0845", {1718613900, 1718628300, 1718593200}},
    // Either side of New York's switches (2024-03-10 02:00 EST, 2024-11-03
    // 02:00 EDT), where every wall-clock reading occurs once.
    {"2024-03-10T01:59:59", {1710035999, 1710053999, 1710015299}},
    {"2024-03-10T03:00:00", {1710039600, 1710054000, 1710018900}},
    {"2024-11-03T00:59:59", {1730595599, 1730609999, 1730574899}},
    {"2024-11-03T02:00:00", {1730599200, 1730617200, 1730578500}},
    // Offsets: Z, +hh:mm and -hh:mm glued or after a space, +hhmm.
    {"2024-06-17T08:45:30Z", ANYWHERE(1718613930)},
    {"2024-06-17T08:45:30z", ANYWHERE(1718613930)},
    {"2024-06-17T08:45:30+05:30", ANYWHERE(1718594130)},
    {"2024-06-17T08:45:30-00:00", ANYWHERE(1718613930)},
    {"2024-06-17T08:45:30.999-04:00", ANYWHERE(1718628330)},
    {"2024-06-17T08:45+14:00", ANYWHERE(1718563500)},
    {"2024-06-17T08:45:30-23:59", ANYWHERE(1718700270)},
    {"2024-06-17T08:45:30+05", ANYWHERE(1718613630)},  // +hhmm without hh: five minutes (by hand)
    {"2024-06-17 08:45:30 +05:30", ANYWHERE(1718594130)},
    {"2024-06-17 08:45:30+05:45", ANYWHERE(1718593230)},
    {"08:45:30 +05:45 2024-06-17", ANYWHERE(1718593230)},
    {"17-JUN-2024T08:45:30Z", ANYWHERE(1718613930)},
    {"June 17, 2024T08:45:30+05:30", ANYWHERE(1718594130)},
    {"20240617T084530Z", ANYWHERE(1718613930)},
    {"20240617T0845Z", ANYWHERE(1718613900)},
    {"20240617t084530.25+0545", ANYWHERE(1718593230)},
    {"20240617T0845-04:00", ANYWHERE(1718628300)},
    // The same instants seen at New York's switches by their offsets: the
    // hour 01:00-02:00 of 2024-11-03 came twice.
    {"2024-03-10T06:59:59Z", ANYWHERE(1710053999)},
    {"2024-03-10T01:30:00-05:00", ANYWHERE(1710052200)},
    {"2024-03-10T03:30:00-04:00", ANYWHERE(1710055800)},
    {"2024-11-03T01:30:00-04:00", ANYWHERE(1730611800)},
    {"2024-11-03T01:30:00-05:00", ANYWHERE(1730615400)},
    {"2037-12-31T23:59:59Z", ANYWHERE(2145916799)},  // the last second of the years read
    {"1970-01-01T00:00:00Z", ANYWHERE(0)},
    // @SECONDS, whatever the zone; a fraction goes to the earlier second.
    {"@1718613930", ANYWHERE(1718613930)},
    {" \t@1718613930.999\n", ANYWHERE(1718613930)},
    {"@+0", ANYWHERE(0)},
    {"@-1.5", ANYWHERE(-2)},
    {"@2147483647", ANYWHERE(2147483647)},
    {"@-2147483648", ANYWHERE(-2147483648)},
    {"@-1", ANYWHERE(0)},  // -1 means failure: the instant before 1970 gives 0, as any text does
};

#undef ANYWHERE

// 2024-06-17 12:00 UTC, with the library's own record for the local zone.
constexpr int32_t kReferenceTime = 1718625600;

TEST(DateLayouts, ReadsMachineLayoutsInEveryZone) {
  for (int z = 0; z < 3; ++z) {
    ZoneScope zone(kZones[z]);
    date_reference reference;
    ASSERT_TRUE(date_local_reference(kReferenceTime, &reference));
    for (const auto& c : kLayoutCases) {
      SCOPED_TRACE(std::string(c.text) + " in " + kZones[z]);
      EXPECT_EQ(get_date(c.text, &reference), c.want[z]);
      EXPECT_EQ(get_date_grammar_only(c.text, &reference), c.want[z]);
    }
  }
}

constexpr const char* kBadTexts[] = {
    "2024-02-30T10:00:00Z", "2024-03-10T24:01", "2024-03-10T10:60", "2024-03-10T10:00:60Z",
    "2024-03-10T10:00+24:00", "2024-03-10T10:00+05:60", "2024-03-10 10:00 -24:00",
    "2024-03-10T",        // the letter glued to the date asks for a time
    "2024-03-10T 02:30",  // ... glued to it
    "2024-03-10T10",      // a bare number is no clock time
    "2024-03-10T0230",    // ... nor are four digits, which once meant 02:30 in the zone T
    "20240310T 02:30", "20240310T",
    "20240310T0230.5", "10:00.5", "10.5",  // a fraction without seconds
    "10:00:00 .5", "10:00:00.5.5",
    // An offset without a time, or a second one.
    "+05:30", "2024-03-10+05:30", "2024-03-10 +05:30", "10:00+05:30+01:00",
    "10:00+05:30 -0100", "2024-03-10T10:00:00Z+05:30", "20240310T0230Z+05:30",
    // @SECONDS only alone, with digits, within 32 bits.
    "@", "@1e9", "@12abc", "@99999999999999999999", "@ 5", "@5 10:00", "10:00 @5",
    "@@5", "@5.", "@4294967296", "@2147483648", "@-2147483649", "@9223372036854775807",
};

TEST(DateLayouts, RejectsBadTextsAndPrintsNothing) {
  tessel_test::CaptureFd out(1), err(2);
  for (const char* tz : kZones) {
    ZoneScope zone(tz);
    date_reference reference;
    ASSERT_TRUE(date_local_reference(kReferenceTime, &reference));
    for (const char* text : kBadTexts) {
      SCOPED_TRACE(std::string(text) + " in " + tz);
      EXPECT_EQ(get_date(text, &reference), -1);
    }
  }
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "");
}

// The letter T glued between a date and a time used to be read as the zone
// T (seven hours east), so that "2024-03-10T02:30" was 2024-03-09 19:30 UTC.
// Joined it is now the separator; written apart, or after a time, it is
// still the zone.
TEST(DateLayouts, GluedTJoinsDateAndTimeWhileApartItStaysTheZone) {
  ZoneScope zone("UTC0");
  const date_reference utc = {kReferenceTime, 0, 0, 0};
  struct Case {
    const char* text;
    int32_t want;
  };
  const Case cases[] = {
      {"2024-03-10T02:30", 1710037800},      // was 1710012600
      {"20240310T02:30", 1710037800},        // was 1710012600
      {"2024-03-10 02:30", 1710037800},
      {"2024-03-10 T 02:30", 1710012600},    // fromisoformat("2024-03-10T02:30+07:00")
      {"2024-03-10 02:30 T", 1710012600},
      {"2024-03-10 02:30T", 1710012600},
      {"2024-03-10 0230T", 1710012600},      // a time of four digits keeps its zone
      {"T10:00:00 2024-03-10", 1710039600},  // 03:00 UTC
      {"2024-03-10 02:30 t dst", 1710009000},  // an hour more east
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(get_date(c.text, &utc), c.want);
  }
}

}  // namespace
