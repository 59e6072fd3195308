# An install made after the build with `cmake --install --prefix P` holds
# the expected files, runs from a copy of P elsewhere (no build tree
# needed), and the installed burrow finds its German catalogue beside it.
# The prefix stays for the tests that use an installed tree.
. "$(dirname "$0")/lib.sh"
prefix=$TESSEL_INSTALLED
rm -rf "$prefix"
install_build_tree --prefix "$prefix" || die "cmake --install --prefix $prefix failed"

expect_eq "the files installed" "$(tree_of "$prefix")" "$(expected_tree)"
lib=$prefix/$TESSEL_LIBDIR
expect_eq "library links" \
  "$(readlink "$lib/libtessel.so") $(readlink "$lib/libtessel.so.1") $(readlink "$lib/corvale/libquillet.so.2")" \
  "libtessel.so.1 libtessel.so.1.0.0 libquillet.so.2.0.0"
for path in libtessel.so.1.0.0 corvale/libquillet.so.2.0.0; do
  name=$(basename "$path" .0.0)
  expect_eq "soname of $name" \
    "$(readelf -d "$lib/$path" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')" "$name"
  expect_eq "RUNPATH of $name" "$(runpath_of "$lib/$path")" ""
done
# libquillet is private to the date program, whose RUNPATH alone names its
# folder.
expect_eq "RUNPATH of burrow" "$(runpath_of "$prefix/$TESSEL_BINDIR/burrow")" "$TESSEL_INSTALL_RPATH"
expect_eq "RUNPATH of $TESSEL_DATE_NAME" "$(runpath_of "$prefix/$TESSEL_BINDIR/$TESSEL_DATE_NAME")" \
  "$TESSEL_DATE_RPATH"
expect_eq "tessel.pc" "$(sed -n '1,3p' "$lib/pkgconfig/tessel.pc")" \
  "prefix=$prefix
libdir=\${prefix}/$TESSEL_LIBDIR
includedir=\${prefix}/$TESSEL_INCLUDEDIR"

# A copy elsewhere runs on its own libraries and catalogues. (A prefix
# configured into the loader's own folders has no RUNPATH.)
moved=$scratch/elsewhere
cp -a "$prefix" "$moved"
loader_path=
[ -n "$TESSEL_INSTALL_RPATH" ] || loader_path=$moved/$TESSEL_LIBDIR
run() {
  env -i PATH="$moved/$TESSEL_BINDIR:/usr/bin:/bin" LD_LIBRARY_PATH="$loader_path" "$@"
}
expect_eq "libtessel the copied burrow loads" \
  "$(readlink -f "$(run ldd "$moved/$TESSEL_BINDIR/burrow" |
    sed -n 's/^\s*libtessel.so.1 => \(\S*\).*/\1/p')")" \
  "$moved/$TESSEL_LIBDIR/libtessel.so.1.0.0"
if [ -n "$TESSEL_INSTALL_RPATH" ]; then
  expect_eq "libquillet the copied $TESSEL_DATE_NAME loads" \
    "$(readlink -f "$(run ldd "$moved/$TESSEL_BINDIR/$TESSEL_DATE_NAME" |
      sed -n 's/^\s*libquillet.so.2 => \(\S*\).*/\1/p')")" \
    "$moved/$TESSEL_LIBDIR/corvale/libquillet.so.2.0.0"
fi
mkdir "$scratch/work" && cd "$scratch/work" || exit 1
# The German text is po/de.po's translation of "created directory `%s'".
expect_eq "German from the installed catalogue" \
  "$(run LC_ALL=C.UTF-8 LANGUAGE=de burrow --verbose neu 2>&1; echo "status $?")" \
  "burrow: Verzeichnis „neu“ angelegt
status 0"
expect_eq "LOCALEDIR wins over the installed catalogue" \
  "$(run LC_ALL=C.UTF-8 LANGUAGE=de LOCALEDIR="$scratch/none" burrow --verbose alt 2>&1)" \
  "burrow: created directory \`alt'"
[ -d neu ] && [ -d alt ] || fail "burrow made no directories"
# 2021-06-02 05:53:44 +0900 is 20:53:44 UTC the day before, a Tuesday (by
# hand). The date program runs where it cannot set the clock.
expect_eq "$TESSEL_DATE_NAME prints a date" \
  "$(run TZ=UTC0 unshare -U -r "$TESSEL_DATE_NAME" -u -d "Wed, 02 Jun 2021 05:53:44 +0900"; echo "status $?")" \
  "Tue Jun  1 20:53:44 UTC 2021
status 0"
finish
