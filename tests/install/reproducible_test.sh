# One commit gives byte-identical packages wherever it is built: two clones
# in folders of different names and depths each run `make package`, and
# every package of one (debug packages included) is the same file in the
# other.
. "$(dirname "$0")/lib.sh"
for tool in git dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps installs it)"
done
git -C "$TESSEL_SOURCE" rev-parse --verify -q HEAD >/dev/null ||
  skip "$TESSEL_SOURCE is not a git checkout: there is no commit to build twice"
# The builds are makes of their own, with no compiler launcher or other
# settings of the run that started this test.
unset MAKEFLAGS MFLAGS MAKELEVEL CMAKE_ARGS SOURCE_DATE_EPOCH
one=$scratch/one/corvale
two=$scratch/somewhere/else/entirely/src
for clone in "$one" "$two"; do
  git clone -q "$TESSEL_SOURCE" "$clone" || die "git clone into $clone failed"
  make -C "$clone" package JOBS=2 CMAKE_ARGS= >"$scratch/package.log" 2>&1 ||
    { tail -40 "$scratch/package.log"; die "make package in $clone failed"; }
done
names() { (cd "$1/build-deb" && ls -1 ./*.deb ./*.ddeb | sed 's|^\./||'); }
expect_eq "the packages made in both" "$(names "$two")" "$(names "$one")"
[ -n "$(names "$one")" ] || fail "no packages were made"
for deb in $(names "$one"); do
  cmp -s "$one/build-deb/$deb" "$two/build-deb/$deb" || {
    fail "$deb differs between the two clones"
    diff <(dpkg-deb -c "$one/build-deb/$deb") <(dpkg-deb -c "$two/build-deb/$deb") | head -20
  }
done
finish
