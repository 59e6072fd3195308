#!/usr/bin/env bash
# Times burrow -p against a plain loop of stat and mkdir (burrow_baseline)
# creating the same 10,000 directories: 100 operands of 100 levels each, and
# 10,000 sibling operands three levels deep. Each side runs REPEAT times in a
# fresh directory, alternating with the other; printed are the median CPU
# time (user + system, which other load on the machine hardly changes), the
# fastest wall time, and the ratios burrow / loop.
# The directories go to memory (/dev/shm) unless SCRATCH-PARENT says
# otherwise, so that the disk's journal does not drown what is measured.
# Usage: burrow.sh BURROW BASELINE [REPEAT] [SCRATCH-PARENT]
set -euo pipefail
burrow=$1
baseline=$2
repeat=${3:-5}
parent=${4:-}
if [ -z "$parent" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then parent=/dev/shm; else parent=${TMPDIR:-/tmp}; fi
fi
scratch=$(mktemp -d "$parent/burrow-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

deep=()
for ((i = 0; i < 100; ++i)); do
  path="p$i"
  for ((j = 1; j < 100; ++j)); do path+="/d$j"; done
  deep+=("$path")
done
mapfile -t siblings < <(seq -f 's/t/x%g' 1 10000)

# run_once COMMAND...: prints "CPU-MS WALL-MS" of COMMAND run in a fresh
# directory.
run_once() {
  rm -rf "$scratch/w"
  mkdir "$scratch/w"
  local TIMEFORMAT='%3U %3S %3R' t
  t=$( { time (cd "$scratch/w" && "$@" >/dev/null); } 2>&1 )
  awk '{ printf "%.1f %.1f\n", ($1 + $2) * 1000, $3 * 1000 }' <<<"$t"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
least() { sort -n | head -1; }

compare() {  # compare NAME OPERANDS...
  local name=$1 b_cpu=() b_wall=() l_cpu=() l_wall=() k c w
  shift
  for ((k = 0; k < repeat; ++k)); do
    read -r c w < <(run_once "$burrow" -p "$@"); b_cpu+=("$c"); b_wall+=("$w")
    read -r c w < <(run_once "$baseline" "$@"); l_cpu+=("$c"); l_wall+=("$w")
  done
  local bc lc bw lw
  bc=$(printf '%s\n' "${b_cpu[@]}" | median); lc=$(printf '%s\n' "${l_cpu[@]}" | median)
  bw=$(printf '%s\n' "${b_wall[@]}" | least); lw=$(printf '%s\n' "${l_wall[@]}" | least)
  awk -v n="$name" -v bc="$bc" -v lc="$lc" -v bw="$bw" -v lw="$lw" 'BEGIN {
    printf "%-32s cpu: burrow %7.1f ms, loop %7.1f ms, ratio %.2f;", n, bc, lc, bc / lc
    printf " wall: burrow %7.1f ms, loop %7.1f ms, ratio %.2f\n", bw, lw, bw / lw }'
}

compare "100 paths x 100 levels" "${deep[@]}"
compare "10,000 siblings, 3 levels deep" "${siblings[@]}"
