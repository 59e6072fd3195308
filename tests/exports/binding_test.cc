// How programs and other loaders bind the library's exports.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"

using tessel_test::run_program;

namespace {

TEST(Binding, ProgramSeesTheScannerVariablesTheLibraryWrites) {
  auto r = run_program({TESSEL_SCANNER_CLIENT, "x", "-a", "-b", "v", "y"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a - 3\nb v 5\nend 4\n");
  EXPECT_EQ(r.err, "");
}

// A process that has glibc loaded first and opens libtessel at run time: the
// library's scanner keeps to its own variables.
TEST(Binding, LateLoadedLibraryUsesItsOwnVariables) {
#if defined(__SANITIZE_ADDRESS__)
  // A sanitized library cannot be loaded late by an unsanitized interpreter.
  GTEST_SKIP() << "the sanitizer runtime must come first in the process";
#endif
  const std::string script =
      "import ctypes\n"
      "lib = ctypes.CDLL('" TESSEL_LIBRARY_PATH "')\n"
      "libc = ctypes.CDLL(None)\n"
      "ctypes.c_int.in_dll(libc, 'optind').value = 7\n"
      "argv = (ctypes.c_char_p * 3)(b'prog', b'-a', None)\n"
      "r = lib.getopt(2, argv, b'a')\n"
      "print(chr(r), ctypes.c_int.in_dll(lib, 'optind').value,"
      " ctypes.c_int.in_dll(libc, 'optind').value)\n";
  tessel_test::RunOptions options;
  options.env = {"PATH=/usr/local/bin:/usr/bin:/bin"};
  auto r = run_program({"python3", "-c", script}, options);
  if (r.status == 127) GTEST_SKIP() << "no python3 here";
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "a 2 7\n");
}

}  // namespace
