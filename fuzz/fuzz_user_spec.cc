// parse_user_spec on arbitrary texts (copied into a block of exactly their
// size), checked against the split worked out here: the first ':' separates,
// else the first '.'; an empty part is absent; a user part sets both ids to
// 0, a group part the group id; a part's name is a new copy of it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "tessel.h"

namespace {

constexpr uid_t kUidBefore = 4242;
constexpr gid_t kGidBefore = 4343;

void check_name(const char* got, bool present, const std::string& expected) {
  if (!present) {
    if (got != nullptr) abort();
    return;
  }
  if (got == nullptr || expected != got) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> spec(new char[size + 1]);
  memcpy(spec.get(), data, size);
  spec[size] = '\0';
  const std::string text(spec.get());

  size_t cut = text.find(':');
  if (cut == std::string::npos) cut = text.find('.');
  const std::string user = text.substr(0, cut);
  const std::string group = cut == std::string::npos ? "" : text.substr(cut + 1);
  const bool has_user = !user.empty(), has_group = !group.empty();

  uid_t uid = kUidBefore;
  gid_t gid = kGidBefore;
  char* username = reinterpret_cast<char*>(1);
  char* groupname = reinterpret_cast<char*>(1);
  const char* failure = parse_user_spec(spec.get(), &uid, &gid, &username, &groupname);

  if (!has_user && !has_group) {
    if (failure == nullptr || strcmp(failure, "can not omit both user and group") != 0 ||
        username != nullptr || groupname != nullptr || uid != kUidBefore || gid != kGidBefore)
      abort();
    return 0;
  }
  if (failure != nullptr) abort();
  if (uid != (has_user ? 0 : kUidBefore)) abort();
  if (gid != 0) abort();
  check_name(username, has_user, user);
  check_name(groupname, has_group, group);
  if (strcmp(spec.get(), text.c_str()) != 0) abort();  // the owner text is left as it was
  free(username);
  free(groupname);

  if (*getuidbyname(spec.get()) != 0 || *getgidbyname(spec.get()) != 0) abort();
  return 0;
}
