#!/bin/sh
# Converts the 1,000,000-line corpora of date_corpus.sh (real: mail and
# change-log dates; mixed: free-form texts; rfc3339: structured logs) with
# `date -f`, with
# TZ=America/New_York and with TZ unset, and compares it with two floors
# that read the same lines and parse nothing:
#   date -f FILE       against FLOOR, which prints one fixed time with strftime
#                      in the default layout;
#   date -f FILE +%s   against INT_FLOOR, which prints one fixed integer with
#                      printf.
# Then, on a machine of two processors or more, `date -f` on two processors
# against one (`taskset -c 0`), and the peak memory of `date -f` for LINES
# and ten times LINES lines.
# The inputs are made in a scratch directory and removed afterwards.
# Usage: date_bench.sh DATE FLOOR INT_FLOOR [LINES] [RUNS]
set -eu
date_program=$1
floor=$2
int_floor=$3
lines=${4:-1000000}
runs=${5:-5}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

sh "$here/date_corpus.sh" real "$lines" > "$scratch/real"
sh "$here/date_corpus.sh" mixed "$lines" > "$scratch/mixed"
sh "$here/date_corpus.sh" rfc3339 "$lines" > "$scratch/rfc3339"

echo "load before: $(uptime)"
# The machine is shared, so the programs are compared by the processor time
# they use (user and system) on one processor, the best of RUNS runs, not by
# wall-clock time; each program's runs alternate with its floor's, so that a
# change of load falls on both.
python3 - "$date_program" "$floor" "$int_floor" "$scratch" "$lines" "$runs" <<'PY'
import os, subprocess, sys
date_program, floor, int_floor, scratch = sys.argv[1:5]
lines, runs = int(sys.argv[5]), int(sys.argv[6])

# On one processor, so that the figures are those of one thread.
one_cpu = ["taskset", "-c", "0"] if subprocess.run(
    ["taskset", "-c", "0", "true"], stderr=subprocess.DEVNULL).returncode == 0 else []

def cpu_once(argv, stdin_path, env):
    argv = one_cpu + argv
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as null:
        child = subprocess.Popen(argv, stdin=stdin, stdout=null, stderr=null, env=env)
        _, _, usage = os.wait4(child.pid, 0)
    return usage.ru_utime + usage.ru_stime

def best_pair(a, a_in, b, b_in, env):
    best_a = best_b = float("inf")
    for _ in range(runs):
        best_a = min(best_a, cpu_once(a, a_in, env))
        best_b = min(best_b, cpu_once(b, b_in, env))
    return best_a, best_b

for tz in ("America/New_York", None):
    env = dict(os.environ)
    env.pop("TZ", None)
    if tz is not None:
        env["TZ"] = tz
    for name in ("real", "mixed", "rfc3339"):
        path = os.path.join(scratch, name)
        for label, argv, base in (("date -f     ", [date_program, "-f", path], floor),
                                  ("date -f +%s ", [date_program, "-f", path, "+%s"], int_floor)):
            d, f = best_pair(argv, os.devnull, [base], path, env)
            print(f"{name:>7} TZ={tz or '(unset)':<16} {label} {d / lines * 1e9:6.0f} ns/line"
                  f"   floor {f / lines * 1e9:6.0f} ns/line   ratio {d / f:5.2f}x", flush=True)
PY
echo "load after:  $(uptime)"

# Lines per second on two processors against one (`taskset -c 0`), by
# wall-clock time, the best of RUNS runs each, alternating; the conversion
# spreads over the processors the process may use.
if [ "$(nproc)" -ge 2 ] && taskset -c 0 true 2> /dev/null; then
  echo "load before: $(uptime)"
  python3 - "$date_program" "$scratch" "$lines" "$runs" <<'PY'
import os, subprocess, sys, time
date_program, scratch = sys.argv[1:3]
lines, runs = int(sys.argv[3]), int(sys.argv[4])
env = dict(os.environ, TZ="America/New_York")

def wall_once(cpus, argv):
    start = time.monotonic()
    subprocess.run(["taskset", "-c", cpus] + argv, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env)
    return time.monotonic() - start

# A shared host may slow one processor for a while: the rate of processor 1
# alone is shown too, so that a speed-up held back by it can be told apart.
for name in ("real", "mixed"):
    argv = [date_program, "-f", os.path.join(scratch, name)]
    one = other = two = float("inf")
    for _ in range(runs):
        one = min(one, wall_once("0", argv))
        other = min(other, wall_once("1", argv))
        two = min(two, wall_once("0,1", argv))
    print(f"{name:>5} TZ=America/New_York  date -f   1 CPU {lines / one / 1e6:5.2f} M lines/s"
          f" (CPU 1 alone {lines / other / 1e6:5.2f})"
          f"   2 CPUs {lines / two / 1e6:5.2f} M lines/s   speed-up {one / two:4.2f}x", flush=True)
PY
  echo "load after:  $(uptime)"
fi

# Peak resident size as /usr/bin/time -v reports it, for LINES and ten
# times as many lines of the real corpus.
sh "$here/date_corpus.sh" real "$((lines * 10))" > "$scratch/real10"
for file in real real10; do
  TZ=America/New_York /usr/bin/time -v -o "$scratch/time" "$date_program" -f "$scratch/$file" > /dev/null
  count=$(wc -l < "$scratch/$file")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$scratch/time")
  printf 'peak memory of date -f, %9d lines: %7s KiB\n' "$count" "$rss"
done
