# `make package` gives the three Debian packages and their debug packages;
# their fields, contents and control files are as Debian expects; every
# binary is hardened, stripped, free of build-tree paths and has its debug
# information in the debug package under its build id; they install
# together into a throwaway root, where the installed programs run and gdb
# finds the debug information of a crash in the library; lintian, pedantic,
# has nothing left to say. The package tree (TESSEL_DEB_BUILD) is kept, so
# a second run only rebuilds what changed.
. "$(dirname "$0")/lib.sh"
for tool in dpkg dpkg-deb dpkg-shlibdeps readelf file git; do
  command -v "$tool" >/dev/null ||
    skip "$tool is not installed (scripts/install-deps installs dpkg-dev, binutils, file and git)"
done
[ "$(id -u)" -eq 0 ] || skip "installing into a throwaway root with dpkg --root needs root"

# The package build is a make of its own, not part of the one running this.
unset MAKEFLAGS MFLAGS MAKELEVEL
debs=$TESSEL_DEB_BUILD
make -C "$TESSEL_SOURCE" package DEB_BUILD="$debs" JOBS=2 >"$scratch/package.log" 2>&1 ||
  { tail -40 "$scratch/package.log"; die "make package failed"; }

arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
version=3.14-1
expect_eq "the packages made" "$(cd "$debs" && ls -1 ./*.deb ./*.ddeb | sed 's|^\./||' | LC_ALL=C sort)" \
  "corvale-tools-dbgsym_${version}_$arch.ddeb
corvale-tools_${version}_$arch.deb
libtessel-dev_${version}_$arch.deb
libtessel1-dbgsym_${version}_$arch.ddeb
libtessel1_${version}_$arch.deb"
# The file of package NAME; the debug packages are .ddeb files.
deb_of() {
  case $1 in
    *-dbgsym) echo "$debs/$1_${version}_$arch.ddeb" ;;
    *) echo "$debs/$1_${version}_$arch.deb" ;;
  esac
}

field() { dpkg-deb -f "$(deb_of "$1")" "$2"; }
for package in libtessel1 libtessel-dev corvale-tools; do
  expect_eq "fields of $package" "$(field $package Package) $(field $package Version) $(field $package Architecture)" \
    "$package $version $arch"
  case "$(field $package Maintainer)" in
    *"<"*@*">") ;;
    *) fail "$package has no maintainer address" ;;
  esac
  expect_eq "homepage of $package" "$(field $package Homepage)" "https://tessel.example.org/"
done
expect_eq "Multi-Arch" \
  "$(field libtessel1 Multi-Arch) $(field libtessel-dev Multi-Arch) $(field corvale-tools Multi-Arch)" \
  "same same foreign"
expect_eq "Multi-Arch of the debug packages" \
  "$(field libtessel1-dbgsym Multi-Arch) $(field corvale-tools-dbgsym Multi-Arch)" "same no"
expect_eq "sections" "$(field libtessel1 Section) $(field libtessel-dev Section) $(field corvale-tools Section)" \
  "libs libdevel utils"
expect_eq "summary of libtessel1" "$(field libtessel1 Description | head -1)" "Xar corvale common library"
# Dependencies: the C and C++ runtimes as dpkg-shlibdeps finds them;
# libtessel-dev goes with its own version of libtessel1, the programs with
# any that has the symbols they use, as the shlibs file says.
depends_on() { field "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ *(.*//' | LC_ALL=C sort | paste -sd' '; }
expect_eq "libtessel1 depends on" "$(depends_on libtessel1)" "libc6 libgcc-s1 libstdc++6"
expect_eq "libtessel-dev depends on" "$(field libtessel-dev Depends)" "libtessel1 (= $version)"
expect_eq "corvale-tools depends on" "$(depends_on corvale-tools)" "libc6 libgcc-s1 libstdc++6 libtessel1"
field corvale-tools Depends | grep -q "libtessel1 (>= 3.14)" || fail "corvale-tools does not need libtessel1 >= 3.14"

# Control files: the library announces its soname and its symbols, each at
# the version that brought it, and refreshes the loader's cache by
# trigger; no package has maintainer scripts.
control() { dpkg-deb -I "$(deb_of "$1")" "$2" 2>/dev/null; }
expect_eq "shlibs of libtessel1" "$(control libtessel1 shlibs)" "libtessel 1 libtessel1 (>= 3.14)"
expect_eq "triggers of libtessel1" "$(control libtessel1 triggers)" "activate-noawait ldconfig"
expect_eq "head of the symbols file" "$(control libtessel1 symbols | sed -n '1,2p')" \
  "libtessel.so.1 libtessel1 #MINVER#
* Build-Depends-Package: libtessel-dev"
dpkg-deb -x "$debs/libtessel1_${version}_$arch.deb" "$scratch/symbols"
# What the packaged library defines, as the symbols file names it.
defined=$(nm -D --defined-only "$scratch/symbols/usr/lib/$multiarch/libtessel.so.1.0.0" |
  awk '{ print $3 }' | sed 's/@@/@/; s/^\(TESSEL_[0-9.]*\)$/\1@\1/' | LC_ALL=C sort)
expect_eq "symbols in the symbols file" \
  "$(control libtessel1 symbols | sed -n 's/^ \(\S*\) .*/\1/p' | LC_ALL=C sort)" "$defined"
expect_eq "versions in the symbols file" \
  "$(control libtessel1 symbols | sed -n 's/^ \S* //p' | sort -u)" "3.13
3.14"
# The first node's names came with 3.13, the later node and its names with
# 3.14.
expect_eq "versions of the later node in the symbols file" \
  "$(control libtessel1 symbols | sed -n 's/^ \(\S*@TESSEL_1\.1\) / \1 /p' | awk '{ print $2 }' | sort -u)" "3.14"
expect_eq "version of get_date" \
  "$(control libtessel1 symbols | sed -n 's/^ get_date@TESSEL_1 //p')" "3.13"
for package in libtessel1 libtessel-dev corvale-tools libtessel1-dbgsym corvale-tools-dbgsym; do
  for script in preinst postinst prerm postrm; do
    control $package $script >/dev/null && fail "$package has a $script script"
  done
done

# Contents. libquillet, which only the date program loads, lies in a
# private folder that the program's RUNPATH names.
doc() {
  printf '%s\n' "usr/share/doc/$1/changelog.gz" "usr/share/doc/$1/changelog.Debian.gz" \
    "usr/share/doc/$1/copyright"
  [ ! -f "$TESSEL_SOURCE/packaging/lintian/$1" ] || echo "usr/share/lintian/overrides/$1"
}
lib=usr/lib/$multiarch
want_libs=$( { doc libtessel1; printf '%s\n' "$lib/libtessel.so.1" "$lib/libtessel.so.1.0.0"; } |
  LC_ALL=C sort)
want_dev=$( { doc libtessel-dev; printf '%s\n' usr/include/tessel.h "$lib/libtessel.so" \
  "$lib/pkgconfig/tessel.pc" "$lib/cmake/tessel/tesselConfig.cmake" \
  "$lib/cmake/tessel/tesselConfigVersion.cmake" "$lib/cmake/tessel/tesselTargets.cmake" \
  "$lib/cmake/tessel/tesselTargets-relwithdebinfo.cmake" usr/share/man/man3/tessel.3.gz; } | LC_ALL=C sort)
want_tools=$( { doc corvale-tools; printf '%s\n' usr/bin/burrow "usr/bin/$TESSEL_DATE_NAME" \
  "$lib/corvale/libquillet.so.2" "$lib/corvale/libquillet.so.2.0.0" \
  usr/share/locale/de/LC_MESSAGES/corvale.mo usr/share/man/man1/burrow.1.gz \
  "usr/share/man/man1/$TESSEL_DATE_NAME.1.gz" usr/share/bash-completion/completions/burrow \
  "usr/share/bash-completion/completions/$TESSEL_DATE_NAME"; } | LC_ALL=C sort)
for package in libtessel1:want_libs libtessel-dev:want_dev corvale-tools:want_tools; do
  name=${package%%:*}
  dpkg-deb -x "$debs/${name}_${version}_$arch.deb" "$scratch/$name"
  want=${package#*:}
  expect_eq "contents of $name" "$(tree_of "$scratch/$name")" "${!want}"
  cmp -s "$scratch/$name/usr/share/doc/$name/copyright" "$TESSEL_SOURCE/LICENSE" ||
    fail "the copyright file of $name is not LICENSE"
  cmp -s <(gzip -dc "$scratch/$name/usr/share/doc/$name/changelog.gz") "$TESSEL_SOURCE/NEWS" ||
    fail "the upstream changelog of $name is not NEWS"
  expect_eq "Debian changelog of $name" \
    "$(gzip -dc "$scratch/$name/usr/share/doc/$name/changelog.Debian.gz" | sed -n '1p;$p')" \
    "corvale ($version) unstable; urgency=medium
 -- The tessel authors <maintainers@tessel.example.org>  Fri, 18 Dec 2026 12:00:00 +0000"
  [ "$name" = libtessel-dev ] || dpkg-deb -x "$(deb_of "$name-dbgsym")" "$scratch/$name-dbgsym"
  build_ids=
  while read -r path; do
    [ -L "$scratch/$name/$path" ] || ! grep -qaF "$TESSEL_SOURCE" "$scratch/$name/$path" ||
      fail "$path names the source folder"
    case "$(file -b "$scratch/$name/$path")" in
      ELF*)
        file="$scratch/$name/$path"
        want_runpath=
        [ "$path" = "usr/bin/$TESSEL_DATE_NAME" ] && want_runpath=/$lib/corvale
        expect_eq "RUNPATH of $path" "$(runpath_of "$file")" "$want_runpath"
        file -b "$file" | grep -q ', stripped' || fail "$path is not stripped"
        # Stack protector, checked calls, read-only relocations bound at
        # start-up, and a position-independent program. (Control-flow
        # protection is not among Debian 12's flags, and its toolchain's
        # start files lack it.)
        # libquillet's only call that the checked variants could take is a
        # memcpy whose size the compiler proves, so no checked call is left
        # in it for the tool to find.
        nofortify=
        case "$path" in */libquillet.so.*) nofortify=--nofortify ;; esac
        if command -v hardening-check >/dev/null; then
          hardening-check --quiet --nocfprotection $nofortify "$file" >"$scratch/hardening" 2>&1 ||
            { cat "$scratch/hardening"; fail "hardening-check finds $path wanting"; }
        fi
        readelf -d "$file" | grep -q 'FLAGS.*BIND_NOW' || fail "$path is not bound at start-up"
        readelf -lW "$file" | grep -q GNU_RELRO || fail "$path has no read-only relocations"
        nm -D --undefined-only "$file" | grep -q __stack_chk_fail || fail "$path has no stack protector"
        case "$path" in usr/bin/*)
          readelf -hW "$file" | grep -q 'Type:.*DYN' || fail "$path is not position-independent" ;;
        esac
        # The checked calls never replace the library's own routines.
        chk=$(nm -D --undefined-only "$file" | grep -oE '__(stpcpy|strndup|getline|getdelim|strcasecmp|basename|dirname|fnmatch)_chk' || true)
        expect_eq "checked calls in $path that stand for the library's own" "$chk" ""
        # Its debug information is in the debug package, under its build id.
        id=$(readelf -n "$file" | sed -n 's/.*Build ID: \([0-9a-f]*\)/\1/p')
        build_ids="$build_ids $id"
        debug=usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
        [ -f "$scratch/$name-dbgsym/$debug" ] || fail "$name-dbgsym has no $debug for $path"
        grep -qaF "$TESSEL_SOURCE" "$scratch/$name-dbgsym/$debug" && fail "$debug names the source folder"
        readelf -S "$scratch/$name-dbgsym/$debug" 2>/dev/null | grep -q '\.debug_info' ||
          fail "$debug holds no debug information" ;;
    esac
    case "$path" in
      *.gz) gzip -t "$scratch/$name/$path" || fail "$path is not gzip" ;;
      usr/share/man/*) fail "$path is not compressed" ;;
    esac
  done <<<"$(tree_of "$scratch/$name")"
  if [ -n "$build_ids" ]; then
    expect_eq "Build-Ids of $name-dbgsym" "$(field "$name-dbgsym" Build-Ids | tr ' ' '\n' | LC_ALL=C sort | paste -sd' ')" \
      "$(printf '%s\n' $build_ids | LC_ALL=C sort | paste -sd' ')"
    expect_eq "contents of $name-dbgsym" "$(tree_of "$scratch/$name-dbgsym")" \
      "$( { for id in $build_ids; do echo "usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"; done
            echo "usr/share/doc/$name-dbgsym"; } | LC_ALL=C sort)"
    expect_eq "documentation of $name-dbgsym" "$(readlink "$scratch/$name-dbgsym/usr/share/doc/$name-dbgsym")" "$name"
    expect_eq "depends of $name-dbgsym" "$(field "$name-dbgsym" Depends)" "$name (= $version)"
  fi
done

# A throwaway root with an empty package database. The machine's own dpkg
# settings may leave out documentation or translations; nothing is left out
# here.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-depends --path-include='*' -i "$debs"/*.deb "$debs"/*.ddeb >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log"; die "dpkg --root -i failed"; }
expect_eq "packages installed in the root" \
  "$(dpkg --root="$root" -l | awk '/^ii/ {print $2, $3}' | sed "s/:$arch / /")" \
  "corvale-tools $version
corvale-tools-dbgsym $version
libtessel-dev $version
libtessel1 $version
libtessel1-dbgsym $version"
# Runs COMMAND with the root's library folder laid over the machine's, in a
# mount namespace of its own: the programs find libtessel and their private
# libquillet where the packages put them, by their own RUNPATH, with no
# LD_LIBRARY_PATH.
in_root() {
  unshare -m sh -c 'mount -t overlay overlay -o "lowerdir=$1:/$2" "/$2" || exit 125
    shift 2; exec env -i PATH="$0" "$@"' "$root/usr/bin:/usr/bin:/bin" "$root/$lib" "$lib" "$@"
}
in_root true || skip "no overlay mounts here: the installed programs cannot be run"
mkdir "$scratch/work" && cd "$scratch/work" || exit 1
# (/lib is /usr/lib on a merged /usr.)
expect_eq "the libraries the root's $TESSEL_DATE_NAME loads" \
  "$(in_root ldd "$root/usr/bin/$TESSEL_DATE_NAME" |
    sed -n 's/^\s*\(lib\(tessel\|quillet\).so.[0-9]*\) => \(\/usr\)\?\(\S*\).*/\1 \4/p')" \
  "libquillet.so.2 /${lib#usr/}/corvale/libquillet.so.2
libtessel.so.1 /${lib#usr/}/libtessel.so.1"
# The German text is po/de.po's translation of "created directory `%s'".
expect_eq "the root's burrow in German" \
  "$(in_root LC_ALL=C.UTF-8 LANGUAGE=de burrow -p --verbose neu 2>&1; echo "status $?")" \
  "burrow: Verzeichnis „neu“ angelegt
status 0"
expect_eq "the root's $TESSEL_DATE_NAME" \
  "$(in_root TZ=UTC0 unshare -U -r "$TESSEL_DATE_NAME" -u -d "2021-06-02 05:53:44 +0900" +%F\ %T)" \
  "2021-06-01 20:53:44"

# A crash inside the installed library: gdb finds its debug information in
# the root's debug package by build id, and shows the routine's arguments
# and source line.
if command -v gdb >/dev/null && command -v cc >/dev/null; then
  printf '%s\n' 'char *stpcpy(char *, const char *);' \
    'int main(void) { return *stpcpy((char *)0, "x"); }' >crash.c
  cc -O0 -fno-builtin -o crash crash.c -L"$root/$lib" -ltessel || die "cc crash.c failed"
  backtrace=$(in_root gdb -nx -batch -ex "set debug-file-directory $root/usr/lib/debug" \
    -ex 'set disable-randomization off' -ex run -ex bt ./crash 2>&1)
  printf '%s\n' "$backtrace" | grep -qE '^#0 .*stpcpy \(destination=0x0, source=.*\) at \S*lib/files/path_strings\.cc:[0-9]+' ||
    { printf '%s\n' "$backtrace"; fail "gdb shows no debug information for the crash in libtessel"; }
else
  echo "gdb or cc is not installed: the debug packages are not tried"
fi

# lintian, pedantic and with its information tags, reports nothing: each
# tag that stays is overridden, and each override says why.
if command -v lintian >/dev/null; then
  lintian --allow-root --pedantic --display-info "$debs"/*.deb "$debs"/*.ddeb >"$scratch/lintian.log" 2>&1
  expect_eq "lintian --pedantic --display-info" "$(grep -E '^[EWIPXO]:' "$scratch/lintian.log")" ""
  for overrides in "$TESSEL_SOURCE"/packaging/lintian/*; do
    [ -f "$overrides" ] || continue
    expect_eq "overrides without a reason in $overrides" \
      "$(awk '/^#/ { reason = 1; next } /^$/ { reason = 0; next } !reason { print }' "$overrides")" ""
  done
else
  echo "lintian is not installed: the packages are not checked by it (scripts/install-deps installs it)"
fi

# The date program does not go into the packages under the system's own
# name; the refusal comes before anything is built.
make -C "$TESSEL_SOURCE" package DEB_BUILD="$scratch/as-date" JOBS=2 CMAKE_ARGS=-DTESSEL_DATE_NAME=date \
  >"$scratch/as-date.log" 2>&1 && fail "make package made packages with the date program named date"
grep -q "cannot install the date program as .date." "$scratch/as-date.log" ||
  { tail -20 "$scratch/as-date.log"; fail "no reason given for refusing the name date"; }
[ -e "$scratch/as-date/bin" ] && fail "the refused package tree was built"
finish
