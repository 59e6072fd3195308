# examples/ builds against the installed tree and runs, found through the
# CMake package (argument cmake) or through pkg-config (argument
# pkg-config); with pkg-config also by hand as the README shows, and with
# the C library's versions of the shared names kept by naming -lc first.
. "$(dirname "$0")/lib.sh"
way=$1
prefix=$TESSEL_INSTALLED
[ -d "$prefix" ] || die "no installed tree at $prefix"
export PKG_CONFIG_PATH=$prefix/$TESSEL_LIBDIR/pkgconfig
case $way in
  cmake) options=(-DCMAKE_PREFIX_PATH="$prefix") ;;
  pkg-config)
    command -v pkg-config >/dev/null || skip "pkg-config is not installed (scripts/install-deps installs it)"
    options=(-DTESSEL_FROM_PKG_CONFIG=ON) ;;
  *) die "unknown way $way" ;;
esac

# Modes for a new directory, 0777 less the mask 022, by hand: u=rwx,go-w
# keeps 0755; 700 is 0700; g+w gives 0775. 1622580824 is
# 2021-06-01 20:53:44 UTC (2021-06-02 05:53:44 +0900).
want="u=rwx,go-w   drwxr-xr-x
700          drwx------
g+w          drwxrwxr-x
1622580824 = 2021-06-01 20:53:44 UTC
status 0"
tree=$scratch/example
"$CMAKE" -S "$TESSEL_SOURCE/examples" -B "$tree" "${options[@]}" >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; die "configuring examples/ failed"; }
"$CMAKE" --build "$tree" >"$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log"; die "building examples/ failed"; }
expect_eq "the example built with CMake ($way)" \
  "$(env -i "$tree/modes" u=rwx,go-w 700 g+w 2>&1; echo "status $?")" "$want"
expect_eq "an invalid mode" "$(env -i "$tree/modes" 8 2>&1 >/dev/null; echo "status $?")" \
  "$tree/modes: invalid mode \`8'
status 1"

if [ "$way" = pkg-config ]; then
  expect_eq "pkg-config --cflags --libs tessel" "$(pkg-config --cflags --libs tessel | sed 's/ *$//')" \
    "-I$prefix/$TESSEL_INCLUDEDIR -L$prefix/$TESSEL_LIBDIR -ltessel"
  libdir=$(pkg-config --variable=libdir tessel)
  # shellcheck disable=SC2046
  cc -o "$scratch/modes" "$TESSEL_SOURCE/examples/modes.c" $(pkg-config --cflags --libs tessel) \
    -Wl,-rpath,"$libdir" || die "cc with pkg-config failed"
  expect_eq "the example built by hand" \
    "$(env -i "$scratch/modes" u=rwx,go-w 700 g+w 2>&1; echo "status $?")" "$want"
  # error is one of the names libtessel shares with the C library.
  # shellcheck disable=SC2046
  cc -o "$scratch/modes-libc" "$TESSEL_SOURCE/examples/modes.c" -lc $(pkg-config --cflags --libs tessel) \
    -Wl,-rpath,"$libdir" || die "cc with -lc first failed"
  binding() {
    readelf --dyn-syms -W "$1" | grep -oE "(error|mode_compile)@[A-Z_0-9.]+" |
      sed 's/@GLIBC_.*/@GLIBC/' | LC_ALL=C sort | paste -sd' '
  }
  expect_eq "bindings by default" "$(binding "$scratch/modes")" "error@TESSEL_1 mode_compile@TESSEL_1"
  expect_eq "bindings with -lc first" "$(binding "$scratch/modes-libc")" "error@GLIBC mode_compile@TESSEL_1"
fi
finish
