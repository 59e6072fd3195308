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

# Free-form texts of every kind.
awk -v n="$lines" 'BEGIN {
  count = split("now|today|tomorrow|yesterday|next monday 23:30|last friday|3 days ago|" \
        "2 weeks|1 month ago|10:30 pm|12 am|June 17, 1995|17-JUN-1992|1995-06-17|" \
        "19950617|6/17/95 10:00|Jun 5 10:30 95|10:00 +0100|10:00 EDT|" \
        "1 day 2 hours ago|next week|third tuesday|2:30:15 PM PST|" \
        "Sat, 04 Nov 1989 12:02:33 EST|this thursday", text, "|")
  for (i = 0; i < n; i++) print text[1 + i % count]
}' > "$scratch/mixed"

# The machine is shared, so the programs are compared by the processor time
# they use (user and system), the best of three runs, not by wall-clock time.
export TZ="${TZ:-America/New_York}"
python3 - "$date_program" "$floor" "$scratch" "$lines" <<'PY'
import os, subprocess, sys
date_program, floor, scratch, lines = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def cpu_seconds(argv, stdin_path):
    best = None
    for _ in range(3):
        with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as null:
            child = subprocess.Popen(argv, stdin=stdin, stdout=null, stderr=null)
            _, _, usage = os.wait4(child.pid, 0)
        t = usage.ru_utime + usage.ru_stime
        best = t if best is None else min(best, t)
    return best

for name in ("real", "mixed"):
    path = os.path.join(scratch, name)
    f = cpu_seconds([floor], path)
    d = cpu_seconds([date_program, "-f", path], os.devnull)
    print(f"{name:>6}: date -f {lines / d:12,.0f} lines/s   floor {lines / f:12,.0f} lines/s"
          f"   ratio {d / f:5.2f}x   (processor time, TZ={os.environ['TZ']})")
PY
