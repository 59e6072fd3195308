# The update-corvale-pot target's script: a template that differs from the
# committed one only in its creation date leaves the committed file as it
# is (bytes and time stamp); a changed message replaces it.
set -u
cmake=$1
script=$2
committed_source=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

committed=$scratch/corvale.pot
cp -p "$committed_source" "$committed"
stamp=$(stat -c %y "$committed")
sed 's/^"POT-Creation-Date: .*"$/"POT-Creation-Date: 2031-01-01 00:00+0000\\n"/' \
  "$committed_source" >"$scratch/dated.pot"
cmp -s "$scratch/dated.pot" "$committed_source" && { echo "FAIL: no creation date to change"; exit 1; }

"$cmake" -D TEMPLATE="$scratch/dated.pot" -D COMMITTED="$committed" -P "$script" >/dev/null || failures=1
cmp -s "$committed" "$committed_source" || { echo "FAIL: a new creation date alone rewrote the template"; failures=1; }
[ "$(stat -c %y "$committed")" = "$stamp" ] ||
  { echo "FAIL: the template was touched"; failures=1; }

sed 's/^msgid "invalid mode `%s'"'"'"$/msgid "invalid mode expression `%s'"'"'"/' \
  "$scratch/dated.pot" >"$scratch/changed.pot"
cmp -s "$scratch/changed.pot" "$scratch/dated.pot" && { echo "FAIL: no message to change"; exit 1; }
"$cmake" -D TEMPLATE="$scratch/changed.pot" -D COMMITTED="$committed" -P "$script" >/dev/null || failures=1
cmp -s "$committed" "$scratch/changed.pot" || { echo "FAIL: a changed message did not refresh the template"; failures=1; }
exit $failures
