/*
 * Checks that an owner specification is split into user and group names, that ids become 0 without
 * any lookup, and that refused or failed parses leave no names behind. Parsed runs the parser in
 * its constructor and owns the resulting names, so a test only compares its fields. The fixed
 * answers of the lookup functions are tested separately.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/support/host_double.h"
#include "tessel.h"

namespace {

using tessel_test::HostCall;
using tessel_test::HostDouble;

// Neither id is 0, the value the parser stores, so an id left untouched can be told from one that
// was set.
constexpr uid_t kCallerUid = 500;
constexpr gid_t kCallerGid = 600;

// Members are initialised in order: the ids and names before the call.
struct Parsed {
  uid_t uid = kCallerUid;
  gid_t gid = kCallerGid;
  char* username = reinterpret_cast<char*>(1);  // overwritten by every call
  char* groupname = reinterpret_cast<char*>(1);
  // Declared last because its initialiser makes the call that writes the other members. Only the
  // two names are freed, not this text.
  const char* error;

  explicit Parsed(const char* spec)
      : error(parse_user_spec(spec, &uid, &gid, &username, &groupname)) {}
  ~Parsed() {
    free(username);
    free(groupname);
  }
  // A copy would hold the same two names and free them a second time.
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;
};

struct SpecCase {
  const char* spec;
  uid_t uid;
  gid_t gid;
  const char* username;  // null: no name
  const char* groupname;
};

// The first ':' divides the text, and '.' counts only when there is no ':'. So "fred.a:b" gives
// fred.a and b, while "a::b" keeps the second colon in the group.
const SpecCase kSpecCases[] = {
    {"fred:staff", 0, 0, "fred", "staff"},
    {"fred.staff", 0, 0, "fred", "staff"},
    {"fred:a.b", 0, 0, "fred", "a.b"},  // ':' is looked for first
    {"fred.a:b", 0, 0, "fred.a", "b"},
    {"fred", 0, 0, "fred", nullptr},
    {"fred:", 0, 0, "fred", nullptr},
    {"fred.", 0, 0, "fred", nullptr},
    {":staff", kCallerUid, 0, nullptr, "staff"},  // the user id stays the caller's
    {".staff", kCallerUid, 0, nullptr, "staff"},
    {"1000:100", 0, 0, "1000", "100"},  // digits are names too
    {"a::b", 0, 0, "a", ":b"},
};

TEST(ParseUserSpec, SplitsWithoutLookingUp) {
  for (const auto& c : kSpecCases) {
    SCOPED_TRACE(c.spec);
    Parsed parsed(c.spec);
    EXPECT_EQ(parsed.error, nullptr);
    EXPECT_EQ(parsed.uid, c.uid);
    EXPECT_EQ(parsed.gid, c.gid);
    // EXPECT_STREQ takes two null pointers as equal, which covers the cases without a name.
    EXPECT_STREQ(parsed.username, c.username);
    EXPECT_STREQ(parsed.groupname, c.groupname);
  }
}

TEST(ParseUserSpec, RefusesASpecificationWithNeitherPart) {
  for (const char* spec : {"", ":", "."}) {
    SCOPED_TRACE(std::string("'") + spec + "'");
    Parsed parsed(spec);
    EXPECT_STREQ(parsed.error, "can not omit both user and group");
    EXPECT_EQ(parsed.uid, kCallerUid);
    EXPECT_EQ(parsed.gid, kCallerGid);
    EXPECT_EQ(parsed.username, nullptr);
    EXPECT_EQ(parsed.groupname, nullptr);
  }
}

TEST(ParseUserSpec, ExhaustedMemoryLeavesNoNames) {
  struct {
    const char* spec;
    // With "fred:staff" the second failure comes when one name already exists; it must be freed
    // and reported as null.
    int nth;  // the allocation that fails
  } cases[] = {{"fred:staff", 1}, {"fred:staff", 2}, {":staff", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.spec) + ", allocation " + std::to_string(c.nth));
    HostDouble host;
    host.fail({HostCall::malloc}, c.nth, ENOMEM);
    Parsed parsed(c.spec);
    EXPECT_TRUE(host.fired());
    EXPECT_STREQ(parsed.error, "virtual memory exhausted");
    EXPECT_EQ(parsed.username, nullptr);
    EXPECT_EQ(parsed.groupname, nullptr);
    EXPECT_EQ(host.live_allocations(), 0);
  }
}

TEST(OwnerLookups, GiveFixedNamesAndIdZero) {
  EXPECT_STREQ(getuser(0), "user");
  EXPECT_STREQ(getuser(1000), "user");
  EXPECT_STREQ(getgroup(0), "group");
  EXPECT_STREQ(getgroup(static_cast<gid_t>(-1)), "group");
  uid_t* uid = getuidbyname("nobody-at-all");
  gid_t* gid = getgidbyname("");
  ASSERT_NE(uid, nullptr);
  ASSERT_NE(gid, nullptr);
  EXPECT_EQ(*uid, 0u);
  EXPECT_EQ(*gid, 0u);
  *uid = 42;  // a caller that writes through the result does not change the next one
  *gid = 42;
  EXPECT_EQ(*getuidbyname("root"), 0u);
  EXPECT_EQ(*getgidbyname("root"), 0u);
}

}  // namespace
