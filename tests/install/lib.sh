# Shared by the install tests (bash). The test's CMake registration passes
# the source and build trees and the layout through the environment; each
# test works in its own scratch folder, removed when it ends.
set -u
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}

# expect_eq WHAT GOT WANT
expect_eq() {
  if [ "$2" != "$3" ]; then
    printf 'FAIL: %s\n--- got:\n%s\n--- want:\n%s\n' "$1" "$2" "$3" >&2
    failures=$((failures + 1))
  fi
}

# Ends the test as skipped (the return code the registration names).
skip() {
  printf 'SKIP: %s\n' "$*"
  exit 77
}

# Ends the test as failed at once.
die() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

finish() {
  [ "$failures" -eq 0 ] || { printf '%d check(s) failed\n' "$failures" >&2; exit 1; }
  exit 0
}

# The regular files and links under DIR, as paths relative to it, sorted.
tree_of() {
  (cd "$1" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
}

# The RUNPATH (or RPATH) of an ELF file, empty when it has none.
runpath_of() {
  readelf -d "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p'
}

# Runs an install of the build tree with ARGS, keeping the manifest of the
# user's own last install (the uninstall target reads it) as it was.
install_build_tree() {
  local manifest="$TESSEL_BUILD/install_manifest.txt" saved="$scratch/saved_manifest"
  [ -e "$manifest" ] && cp "$manifest" "$saved"
  "$CMAKE" --install "$TESSEL_BUILD" "$@" >"$scratch/install.log" 2>&1
  local status=$?
  cp "$manifest" "$scratch/manifest" 2>/dev/null
  if [ -e "$saved" ]; then mv "$saved" "$manifest"; else rm -f "$manifest"; fi
  [ "$status" -eq 0 ] || { cat "$scratch/install.log" >&2; return 1; }
}

# What a prefix install holds, by the configured layout (relative paths).
expected_tree() {
  local lib=$TESSEL_LIBDIR share=$TESSEL_DATADIR
  {
    printf '%s\n' "$TESSEL_BINDIR/burrow" "$TESSEL_BINDIR/$TESSEL_DATE_NAME" \
      "$TESSEL_INCLUDEDIR/tessel.h" \
      "$lib/libtessel.so" "$lib/libtessel.so.1" "$lib/libtessel.so.1.0.0" \
      "$lib/corvale/libquillet.so.2" "$lib/corvale/libquillet.so.2.0.0" \
      "$lib/cmake/tessel/tesselConfig.cmake" "$lib/cmake/tessel/tesselConfigVersion.cmake" \
      "$lib/cmake/tessel/tesselTargets.cmake" \
      "$lib/cmake/tessel/tesselTargets-$(echo "$TESSEL_BUILD_TYPE" | tr A-Z a-z).cmake" \
      "$lib/pkgconfig/tessel.pc" \
      "$share/bash-completion/completions/burrow" \
      "$share/bash-completion/completions/$TESSEL_DATE_NAME" \
      "$TESSEL_LOCALEDIR/de/LC_MESSAGES/corvale.mo" \
      "$TESSEL_MANDIR/man1/burrow.1.gz" "$TESSEL_MANDIR/man1/$TESSEL_DATE_NAME.1.gz" \
      "$TESSEL_MANDIR/man3/tessel.3.gz"
    for package in libtessel1 libtessel-dev corvale-tools; do
      printf '%s\n' "$share/doc/$package/copyright" "$share/doc/$package/changelog.gz" \
        "$share/doc/$package/changelog.Debian.gz"
    done
  } | LC_ALL=C sort
}
