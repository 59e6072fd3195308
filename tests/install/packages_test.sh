# `make package` gives the three Debian packages; their fields, contents and
# control files are as Debian expects; they install together into a
# throwaway root, where the installed programs run; lintian finds no error.
# The package tree (TESSEL_DEB_BUILD) is kept, so a second run only
# rebuilds what changed.
. "$(dirname "$0")/lib.sh"
for tool in dpkg dpkg-deb dpkg-shlibdeps readelf file; do
  command -v "$tool" >/dev/null ||
    skip "$tool is not installed (scripts/install-deps installs dpkg-dev, binutils and file)"
done
[ "$(id -u)" -eq 0 ] || skip "installing into a throwaway root with dpkg --root needs root"

# The package build is a make of its own, not part of the one running this.
unset MAKEFLAGS MFLAGS MAKELEVEL
debs=$TESSEL_DEB_BUILD
rm -f "$debs"/*.deb
make -C "$TESSEL_SOURCE" package DEB_BUILD="$debs" JOBS=2 >"$scratch/package.log" 2>&1 ||
  { tail -40 "$scratch/package.log"; die "make package failed"; }

arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
version=3.13
expect_eq "the packages made" "$(cd "$debs" && ls -1 ./*.deb | sed 's|^\./||')" \
  "corvale-tools_${version}_$arch.deb
libtessel-dev_${version}_$arch.deb
libtessel1_${version}_$arch.deb"

field() { dpkg-deb -f "$debs/$1_${version}_$arch.deb" "$2"; }
for package in libtessel1 libtessel-dev corvale-tools; do
  expect_eq "fields of $package" "$(field $package Package) $(field $package Version) $(field $package Architecture)" \
    "$package $version $arch"
  case "$(field $package Maintainer)" in
    *"<"*@*">") ;;
    *) fail "$package has no maintainer address" ;;
  esac
done
expect_eq "sections" "$(field libtessel1 Section) $(field libtessel-dev Section) $(field corvale-tools Section)" \
  "libs libdevel utils"
expect_eq "summary of libtessel1" "$(field libtessel1 Description | head -1)" "Xar corvale common library"
# Dependencies: the C and C++ runtimes as dpkg-shlibdeps finds them, and the
# libraries' package at the same version.
depends_on() { field "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ *(.*//' | LC_ALL=C sort | paste -sd' '; }
expect_eq "libtessel1 depends on" "$(depends_on libtessel1)" "libc6 libgcc-s1 libstdc++6"
expect_eq "libtessel-dev depends on" "$(field libtessel-dev Depends)" "libtessel1 (= $version)"
expect_eq "corvale-tools depends on" "$(depends_on corvale-tools)" "libc6 libgcc-s1 libstdc++6 libtessel1"
field corvale-tools Depends | grep -q "libtessel1 (= $version)" || fail "corvale-tools needs libtessel1 $version"

# Control files: the library announces its sonames and refreshes the
# loader's cache by trigger; no package has maintainer scripts.
control() { dpkg-deb -I "$debs/$1_${version}_$arch.deb" "$2" 2>/dev/null; }
expect_eq "shlibs of libtessel1" "$(control libtessel1 shlibs)" \
  "libtessel 1 libtessel1 (>= $version)
libquillet 1 libtessel1 (>= $version)"
expect_eq "triggers of libtessel1" "$(control libtessel1 triggers)" "activate-noawait ldconfig"
for package in libtessel1 libtessel-dev corvale-tools; do
  for script in preinst postinst prerm postrm; do
    control $package $script >/dev/null && fail "$package has a $script script"
  done
done

# Contents.
doc() { printf '%s\n' "usr/share/doc/$1/changelog.gz" "usr/share/doc/$1/copyright"; }
lib=usr/lib/$multiarch
want_libs=$( { doc libtessel1; printf '%s\n' "$lib/libquillet.so.1" "$lib/libquillet.so.1.0.0" \
  "$lib/libtessel.so.1" "$lib/libtessel.so.1.0.0"; } | LC_ALL=C sort)
want_dev=$( { doc libtessel-dev; printf '%s\n' usr/include/tessel.h "$lib/libtessel.so" \
  "$lib/pkgconfig/tessel.pc" "$lib/cmake/tessel/tesselConfig.cmake" \
  "$lib/cmake/tessel/tesselConfigVersion.cmake" "$lib/cmake/tessel/tesselTargets.cmake" \
  "$lib/cmake/tessel/tesselTargets-relwithdebinfo.cmake" usr/share/man/man3/tessel.3.gz; } | LC_ALL=C sort)
want_tools=$( { doc corvale-tools; printf '%s\n' usr/bin/burrow "usr/bin/$TESSEL_DATE_NAME" \
  usr/share/locale/de/LC_MESSAGES/corvale.mo usr/share/man/man1/burrow.1.gz \
  "usr/share/man/man1/$TESSEL_DATE_NAME.1.gz" usr/share/bash-completion/completions/burrow \
  "usr/share/bash-completion/completions/$TESSEL_DATE_NAME"; } | LC_ALL=C sort)
for package in libtessel1:want_libs libtessel-dev:want_dev corvale-tools:want_tools; do
  name=${package%%:*}
  dpkg-deb -x "$debs/${name}_${version}_$arch.deb" "$scratch/$name"
  expect_eq "contents of $name" "$(tree_of "$scratch/$name")" "${!package#*:}"
  cmp -s "$scratch/$name/usr/share/doc/$name/copyright" "$TESSEL_SOURCE/LICENSE" ||
    fail "the copyright file of $name is not LICENSE"
  expect_eq "changelog of $name" "$(gzip -dc "$scratch/$name/usr/share/doc/$name/changelog.gz" | head -1)" \
    "corvale ($version) unstable; urgency=medium"
  while read -r path; do
    case "$(file -b "$scratch/$name/$path")" in
      ELF*)
        expect_eq "RUNPATH of $path" "$(runpath_of "$scratch/$name/$path")" ""
        file -b "$scratch/$name/$path" | grep -q ', stripped' || fail "$path is not stripped" ;;
    esac
    case "$path" in
      *.gz) gzip -t "$scratch/$name/$path" || fail "$path is not gzip" ;;
      usr/share/man/*) fail "$path is not compressed" ;;
    esac
  done <<<"$(tree_of "$scratch/$name")"
done

# A throwaway root with an empty package database. The machine's own dpkg
# settings may leave out documentation or translations; nothing is left out
# here.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-depends --path-include='*' -i "$debs"/*.deb >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log"; die "dpkg --root -i failed"; }
expect_eq "packages installed in the root" \
  "$(dpkg --root="$root" -l | awk '/^ii/ {print $2, $3}')" \
  "corvale-tools $version
libtessel-dev $version
libtessel1 $version"
run_in_root() {
  env -i PATH="$root/usr/bin:/usr/bin:/bin" LD_LIBRARY_PATH="$root/$lib" "$@"
}
mkdir "$scratch/work" && cd "$scratch/work" || exit 1
expect_eq "the root's libtessel" \
  "$(readlink -f "$(run_in_root ldd "$root/usr/bin/burrow" | sed -n 's/^\s*libtessel.so.1 => \(\S*\).*/\1/p')")" \
  "$root/$lib/libtessel.so.1.0.0"
# The German text is po/de.po's translation of "created directory `%s'".
expect_eq "the root's burrow in German" \
  "$(run_in_root LC_ALL=C.UTF-8 LANGUAGE=de burrow -p --verbose neu 2>&1; echo "status $?")" \
  "burrow: Verzeichnis „neu“ angelegt
status 0"
expect_eq "the root's $TESSEL_DATE_NAME" \
  "$(run_in_root TZ=UTC0 unshare -U -r "$TESSEL_DATE_NAME" -u -d "2021-06-02 05:53:44 +0900" +%F\ %T)" \
  "2021-06-01 20:53:44"

if command -v lintian >/dev/null; then
  lintian --allow-root "$debs"/*.deb >"$scratch/lintian.log" 2>&1
  echo "lintian:"
  cat "$scratch/lintian.log"
  grep -q '^E:' "$scratch/lintian.log" && fail "lintian reports errors"
else
  echo "lintian is not installed: the packages are not checked by it (scripts/install-deps installs it)"
fi
finish
