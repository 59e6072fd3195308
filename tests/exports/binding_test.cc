// How programs and other loaders bind the library's exports.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.h"

using tessel_test::run_program;

namespace {

TEST(Binding, ProgramAndLibraryShareTheScannerVariables) {
  // Each line: result, optarg, optind, optopt. The program turned opterr
  // off, so the rejected -z and the last -b, which lacks its argument, are
  // not reported; optopt names them and stays through the -b that follows.
  auto r = run_program({TESSEL_SCANNER_CLIENT, "x", "-a", "-z", "-b", "v", "y", "-b"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a - 3 ?\n? - 4 z\nb v 6 z\n? - 8 b\nend 6\n");
  EXPECT_EQ(r.err, "");
}

// A process that has glibc loaded first and opens libtessel at run time: the
// library's scanner keeps to its own variables.
TEST(Binding, LateLoadedLibraryUsesItsOwnVariables) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized library cannot be opened by an unsanitized interpreter";
#endif
  const std::string script =
      "import ctypes\n"
      "lib = ctypes.CDLL('" TESSEL_LIBRARY_PATH "')\n"
      "libc = ctypes.CDLL(None)\n"
      "ctypes.c_int.in_dll(libc, 'optind').value = 7\n"
      "ctypes.c_int.in_dll(libc, 'optopt').value = 33\n"
      "ctypes.c_int.in_dll(lib, 'opterr').value = 0\n"
      "argv = (ctypes.c_char_p * 4)(b'prog', b'-a', b'-z', None)\n"
      "for _ in range(2):\n"
      "  r = lib.getopt(3, argv, b'a')\n"
      "  print(chr(r), ctypes.c_int.in_dll(lib, 'optind').value,"
      " ctypes.c_int.in_dll(libc, 'optind').value,"
      " chr(ctypes.c_int.in_dll(lib, 'optopt').value),"
      " ctypes.c_int.in_dll(libc, 'optopt').value)\n";
  tessel_test::RunOptions options;
  options.env = {"PATH=/usr/local/bin:/usr/bin:/bin"};
  auto r = run_program({"python3", "-c", script}, options);
  if (r.status == 127) GTEST_SKIP() << "no python3 here";
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "a 2 7 ? 33\n? 3 7 z 33\n");
}

// The library opened at run time keeps each thread's date records where a
// late-loaded library may: a date read and converted back, on two threads.
// 1622613224 is 2021-06-02 05:53:44 UTC (Python's datetime).
TEST(Binding, LateLoadedLibraryReadsAndConvertsDates) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized library cannot be opened by an unsanitized interpreter";
#endif
  const std::string script =
      "import ctypes, threading\n"
      "lib = ctypes.CDLL('" TESSEL_LIBRARY_PATH "')\n"
      "class Tm(ctypes.Structure):\n"
      "  _fields_ = [(n, ctypes.c_int) for n in 'sec min hour mday mon year wday yday isdst'.split()]"
      " + [('gmtoff', ctypes.c_long), ('zone', ctypes.c_char_p)]\n"
      "def once():\n"
      "  v = ctypes.c_int64()\n"
      "  r = lib.get_date64(b'2021-06-02 05:53:44 +0000', None, ctypes.byref(v))\n"
      "  tm = Tm()\n"
      "  lib.tessel_local_time(v, ctypes.byref(tm))\n"
      "  print(r, v.value, tm.year + 1900, tm.mon + 1, tm.mday, tm.hour, tm.zone.decode())\n"
      "once()\n"
      "t = threading.Thread(target=once)\n"
      "t.start()\n"
      "t.join()\n";
  tessel_test::RunOptions options;
  options.env = {"PATH=/usr/local/bin:/usr/bin:/bin", "TZ=UTC0"};
  auto r = run_program({"python3", "-c", script}, options);
  if (r.status == 127) GTEST_SKIP() << "no python3 here";
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "0 1622613224 2021 6 2 5 UTC\n0 1622613224 2021 6 2 5 UTC\n");
}

}  // namespace
