#!/bin/sh
# Converts 1,000,000 real-world date lines and 1,000,000 mixed free-form
# lines with `date -f` and compares with the floor program, which reads the
# same lines and prints one fixed time with strftime. The inputs are made
# here, in a scratch directory, and removed afterwards.
# Usage: date_bench.sh DATE FLOOR [LINES]
set -eu
date_program=$1
floor=$2
lines=${3:-1000000}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Mail headers and change logs: every line a full date with a zone or year.
awk -v n="$lines" 'BEGIN {
  srand(42)
  split("Sun Mon Tue Wed Thu Fri Sat", day, " ")
  split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", mon, " ")
  split("+0000 +0100 +0200 -0500 -0700 +0530 +0900 -0800", zone, " ")
  for (i = 0; i < n; i++) {
    y = 1990 + int(rand() * 45); m = 1 + int(rand() * 12); d = 1 + int(rand() * 28)
    H = int(rand() * 24); M = int(rand() * 60); S = int(rand() * 60)
    w = day[1 + int(rand() * 7)]
    k = i % 3
    if (k == 0) printf "%s, %02d %s %d %02d:%02d:%02d %s\n", w, d, mon[m], y, H, M, S, zone[1 + int(rand() * 8)]
    else if (k == 1) printf "%d-%02d-%02d %02d:%02d:%02d %s\n", y, m, d, H, M, S, zone[1 + int(rand() * 8)]
    else printf "%s %s %2d %02d:%02d:%02d %d\n", w, mon[m], d, H, M, S, y
  }
}' > "$scratch/real"

# Free-form texts of every kind, with an invalid line now and then.
awk -v n="$lines" 'BEGIN {
  count = split("now|today|tomorrow|yesterday|next monday 23:30|last friday|3 days ago|" \
        "2 weeks|1 month ago|10:30 pm|12 am|June 17, 1995|17-JUN-1992|1995-06-17|" \
        "19950617|6/17/95 10:00|Jun 5 10:30 95|10:00 +0100|10:00 EDT|" \
        "1 day 2 hours ago|noon|next week|third tuesday|2:30:15 PM PST|" \
        "Sat, 04 Nov 1989 12:02:33 EST|this thursday|not a date", text, "|")
  for (i = 0; i < n; i++) print text[1 + i % count]
}' > "$scratch/mixed"

# Best of three wall-clock runs, in seconds.
best() {
  best_time=
  for run in 1 2 3; do
    start=$(date_ns)
    "$@" > /dev/null 2>&1 || true
    end=$(date_ns)
    t=$(( end - start ))
    if [ -z "$best_time" ] || [ "$t" -lt "$best_time" ]; then best_time=$t; fi
  done
  echo "$best_time"
}
date_ns() { python3 -c 'import time; print(time.monotonic_ns())'; }

export TZ="${TZ:-America/New_York}"
for input in real mixed; do
  floor_ns=$(best sh -c "exec \"$floor\" < \"$scratch/$input\"")
  date_ns_taken=$(best "$date_program" -f "$scratch/$input")
  python3 - "$input" "$lines" "$floor_ns" "$date_ns_taken" <<'PY'
import sys
name, lines, floor, date = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
print(f"{name:>6}: date -f {lines / date * 1e9:12,.0f} lines/s   "
      f"floor {lines / floor * 1e9:12,.0f} lines/s   ratio {date / floor:5.2f}x")
PY
done
