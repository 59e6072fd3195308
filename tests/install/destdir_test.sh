# `DESTDIR=S cmake --install build` writes only under S/<prefix>, and the
# uninstall target with the same DESTDIR then removes every file it wrote
# and the family's own folders.
. "$(dirname "$0")/lib.sh"
stage=$scratch/stage
[ -e "$TESSEL_PREFIX/$TESSEL_BINDIR/burrow" ] && had_burrow=yes || had_burrow=no
DESTDIR=$stage install_build_tree || die "DESTDIR=$stage cmake --install failed"

expect_eq "the files under DESTDIR and the prefix" "$(tree_of "$stage$TESSEL_PREFIX")" \
  "$(expected_tree)"
# Every path under the stage is the prefix, a folder leading to it, or in it.
outside=$(cd "$stage" && find . -mindepth 1 | sed 's|^\.||' | while read -r path; do
  case "$TESSEL_PREFIX/" in "$path"/*) continue ;; esac
  case "$path" in "$TESSEL_PREFIX"/*) continue ;; esac
  echo "$path"
done)
expect_eq "paths written outside the prefix" "$outside" ""
[ "$had_burrow" = no ] && [ -e "$TESSEL_PREFIX/$TESSEL_BINDIR/burrow" ] &&
  fail "the install wrote into the configured prefix itself"
expect_eq "the manifest names the installed files" \
  "$(sed "s|^$TESSEL_PREFIX/||" "$scratch/manifest" | LC_ALL=C sort)" "$(expected_tree)"

# The uninstall target reads the build tree's manifest: this install's, for
# the time of the uninstall.
manifest=$TESSEL_BUILD/install_manifest.txt
[ -e "$manifest" ] && cp "$manifest" "$scratch/saved_manifest"
cp "$scratch/manifest" "$manifest"
DESTDIR=$stage "$CMAKE" --build "$TESSEL_BUILD" --target uninstall >"$scratch/uninstall.log" 2>&1 ||
  { cat "$scratch/uninstall.log"; fail "the uninstall target failed"; }
if [ -e "$scratch/saved_manifest" ]; then mv "$scratch/saved_manifest" "$manifest"; else rm -f "$manifest"; fi
expect_eq "files left after uninstall" "$(tree_of "$stage")" ""
for own in "$TESSEL_LIBDIR/cmake/tessel" "$TESSEL_DATADIR/doc/libtessel1" \
           "$TESSEL_DATADIR/doc/libtessel-dev" "$TESSEL_DATADIR/doc/corvale-tools"; do
  [ -e "$stage$TESSEL_PREFIX/$own" ] && fail "uninstall left the folder $own"
done
finish
