# `make install PREFIX=P DESTDIR=S` writes only under S/P, whatever prefix
# the build was configured with, and what it installed runs from there;
# `make uninstall DESTDIR=S` then removes every file it wrote and the
# family's own folders.
. "$(dirname "$0")/lib.sh"
# The makes are of their own, not part of the one running this.
unset MAKEFLAGS MFLAGS MAKELEVEL
stage=$scratch/stage
prefix=/opt/corvale-staged
[ -e "$prefix" ] && die "$prefix exists: the test needs it free to see that nothing goes there"
make_in_tree() {
  make -C "$TESSEL_SOURCE" BUILD="$TESSEL_BUILD" JOBS=2 CMAKE_ARGS= "$@" >"$scratch/make.log" 2>&1 ||
    { cat "$scratch/make.log"; return 1; }
}

# The uninstall target reads the build tree's manifest, which an install
# replaces: the user's own is set aside for the time of the test.
manifest=$TESSEL_BUILD/install_manifest.txt
[ -e "$manifest" ] && cp "$manifest" "$scratch/saved_manifest"
restore_manifest() {
  if [ -e "$scratch/saved_manifest" ]; then mv "$scratch/saved_manifest" "$manifest"; else rm -f "$manifest"; fi
}
trap 'restore_manifest; rm -rf "$scratch"' EXIT

make_in_tree install PREFIX="$prefix" DESTDIR="$stage" || die "make install PREFIX=$prefix DESTDIR=$stage failed"
expect_eq "the files under DESTDIR and PREFIX" "$(tree_of "$stage$prefix")" "$(expected_tree)"
# Every path under the stage is the prefix, a folder leading to it, or in it.
outside=$(cd "$stage" && find . -mindepth 1 | sed 's|^\.||' | while read -r path; do
  case "$prefix/" in "$path"/*) continue ;; esac
  case "$path" in "$prefix"/*) continue ;; esac
  echo "$path"
done)
expect_eq "paths written outside the prefix" "$outside" ""
[ -e "$prefix" ] && fail "the install wrote into $prefix itself"
expect_eq "the manifest names the installed files" \
  "$(sed "s|^$prefix/||" "$manifest" | LC_ALL=C sort)" "$(expected_tree)"
# The staged programs find their libraries (the private one included)
# relative to themselves. (A prefix configured into the loader's own
# folders has no RUNPATH.)
if [ -n "$TESSEL_INSTALL_RPATH" ]; then
  expect_eq "the staged $TESSEL_DATE_NAME runs" \
    "$(env -i TZ=UTC0 unshare -U -r "$stage$prefix/$TESSEL_BINDIR/$TESSEL_DATE_NAME" -u -d "2021-06-02 05:53:44 +0900" +%F 2>&1)" \
    "2021-06-01"
fi

make_in_tree uninstall DESTDIR="$stage" || fail "make uninstall DESTDIR=$stage failed"
expect_eq "files left after uninstall" "$(tree_of "$stage")" ""
for own in "$TESSEL_LIBDIR/cmake/tessel" "$TESSEL_LIBDIR/corvale" "$TESSEL_DATADIR/doc/libtessel1" \
           "$TESSEL_DATADIR/doc/libtessel-dev" "$TESSEL_DATADIR/doc/corvale-tools"; do
  [ -e "$stage$prefix/$own" ] && fail "uninstall left the folder $own"
done
finish
