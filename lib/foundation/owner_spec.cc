// Owner specifications and the user and group look-ups. There is no user or
// group database: every id is 0 and every name a fixed word, and the names in
// a specification are handed back as written, never looked up or checked.
#include <string.h>

#include "platform/host/host_calls.h"
#include "tessel.h"

namespace {

uid_t user_id = 0;
gid_t group_id = 0;

// A new copy of the LENGTH bytes at TEXT, or null when memory runs out.
char* copy_name(const char* text, size_t length) {
  char* copy = static_cast<char*>(host().malloc(length + 1));
  if (copy == nullptr) return nullptr;
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

}  // namespace

extern "C" {

TESSEL_API const char* parse_user_spec(const char* spec, uid_t* uid, gid_t* gid,
                                       char** username, char** groupname) {
  *username = nullptr;
  *groupname = nullptr;

  // ':' separates even when a '.' comes first, so "fred.a:b" is user
  // "fred.a"; a '.' separates only when there is no ':'.
  const char* separator = strchr(spec, ':');
  if (separator == nullptr) separator = strchr(spec, '.');
  const size_t user_length = separator ? static_cast<size_t>(separator - spec) : strlen(spec);
  const char* group = separator ? separator + 1 : "";
  const bool has_user = user_length != 0;
  const bool has_group = *group != '\0';

  if (!has_user && !has_group) return "can not omit both user and group";
  if (has_user) {
    *uid = 0;
    *gid = 0;
  }
  if (has_group) *gid = 0;
  if (has_user) {
    *username = copy_name(spec, user_length);
    if (*username == nullptr) return "virtual memory exhausted";
  }
  if (has_group) {
    *groupname = copy_name(group, strlen(group));
    if (*groupname == nullptr) {
      host().free(*username);
      *username = nullptr;
      return "virtual memory exhausted";
    }
  }
  return nullptr;
}

TESSEL_API const char* getuser(uid_t) { return "user"; }

TESSEL_API const char* getgroup(gid_t) { return "group"; }

// The variables are reset on every call, so a caller that wrote through an
// earlier result still gets an id of 0.
TESSEL_API uid_t* getuidbyname(const char*) {
  user_id = 0;
  return &user_id;
}

TESSEL_API gid_t* getgidbyname(const char*) {
  group_id = 0;
  return &group_id;
}

}  // extern "C"
