// The Linux table of host calls and the pointer to the table in force. Each
// entry is a thin function over the C library's own, so that variadic
// declarations (open, ioctl) take the list's fixed parameters.
#include "platform/host/host_calls.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

#define HOST_LINUX_CALL(returns, name, parameters, arguments, forwards_to, kind, transcript)      \
  returns linux_##name parameters { return forwards_to arguments; }
HOST_CALLS(HOST_LINUX_CALL)
#undef HOST_LINUX_CALL

constexpr HostCalls kLinuxCalls = {
#define HOST_LINUX_ENTRY(returns, name, parameters, arguments, forwards_to, kind, transcript)     \
  .name = linux_##name,
    HOST_CALLS(HOST_LINUX_ENTRY)
#undef HOST_LINUX_ENTRY
};

}  // namespace

bool host_linux_runs_under_os2() { return true; }

namespace host_detail {
const HostCalls* in_force = &kLinuxCalls;
}

const HostCalls& host_linux_calls() { return kLinuxCalls; }

const HostCalls* host_install(const HostCalls* table) {
  const HostCalls* old = host_detail::in_force;
  host_detail::in_force = table != nullptr ? table : &kLinuxCalls;
  return old;
}
