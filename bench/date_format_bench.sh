#!/bin/sh
# Shows one time in a format whose expansion is about 1 MB (%c repeated) and
# reports the output's size, the time taken and the peak memory, as
# /usr/bin/time -v measures them; a one-directive format gives the floor.
# Usage: date_format_bench.sh DATE [BYTES] [RUNS]
set -eu
date_program=$1
bytes=${2:-1000000}
runs=${3:-3}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# In the C locale %c is 24 bytes: "Tue Jun  1 20:53:44 2021".
count=$(( (bytes + 23) / 24 ))
wide=$(awk -v n="$count" 'BEGIN { for (i = 0; i < n; i++) printf "%%c" }')

# The best of RUNS runs by processor time (the machine is shared); its wall
# time and peak resident size are reported with it.
measure() {  # measure LABEL FORMAT
  best=""
  i=0
  while [ "$i" -lt "$runs" ]; do
    LC_ALL=C TZ=UTC0 /usr/bin/time -v -o "$scratch/time" \
      "$date_program" -u -d "2021-06-01 20:53:44" "+$2" > "$scratch/out"
    row=$(awk -F': ' '
      /User time/ { user = $2 } /System time/ { sys = $2 }
      /Elapsed \(wall clock\)/ { n = split($2, p, ":"); wall = 0
                                  for (k = 1; k <= n; k++) wall = wall * 60 + p[k] }
      /Maximum resident set size/ { rss = $2 }
      END { printf "%.2f %.2f %d\n", user + sys, wall, rss }' "$scratch/time")
    cpu=${row%% *}
    if [ -z "$best" ] || awk -v a="$cpu" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      best=$row
    fi
    i=$((i + 1))
  done
  set -- "$1" "$(wc -c < "$scratch/out")" $best
  printf '%-22s %9s bytes out   %8ss processor   %8ss wall   %7s KiB peak\n' "$@"
}

measure "one %c:" "%c"
measure "$count x %c:" "$wide"
