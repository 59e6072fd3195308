#!/bin/sh
# Writes the date benchmarks' corpora on standard output, the same lines for
# the same KIND and LINES on every run:
#   real   mail headers and change logs, every line a full date with a zone
#          or a year ("Wed, 02 Jun 2021 05:53:44 +0900",
#          "2021-06-02 05:53:44 +0900", "Wed Jun  2 05:53:44 2021");
#   mixed  free-form texts of every kind, in turn;
#   rfc3339  the layout of structured logs, in several offsets, with and
#          without fractions of a second ("2021-06-02T05:53:44.123+09:00",
#          "2021-06-02T05:53:44Z").
# Usage: date_corpus.sh real|mixed|rfc3339 [LINES]
set -eu
kind=$1
lines=${2:-1000000}
case $kind in
real)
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
  }' ;;
mixed)
  awk -v n="$lines" 'BEGIN {
    count = split("now|today|tomorrow|yesterday|next monday 23:30|last friday|3 days ago|" \
          "2 weeks|1 month ago|10:30 pm|12 am|June 17, 1995|17-JUN-1992|1995-06-17|" \
          "19950617|6/17/95 10:00|Jun 5 10:30 95|10:00 +0100|10:00 EDT|" \
          "1 day 2 hours ago|next week|third tuesday|2:30:15 PM PST|" \
          "Sat, 04 Nov 1989 12:02:33 EST|this thursday", text, "|")
    for (i = 0; i < n; i++) print text[1 + i % count]
  }' ;;
rfc3339)
  awk -v n="$lines" 'BEGIN {
    srand(3339)
    split("Z +00:00 +01:00 +02:00 -05:00 -07:00 +05:30 +09:00 -08:00 +05:45", zone, " ")
    split(" .5 .123 .123456 .123456789", fraction, " ")
    for (i = 0; i < n; i++) {
      y = 1990 + int(rand() * 45); m = 1 + int(rand() * 12); d = 1 + int(rand() * 28)
      H = int(rand() * 24); M = int(rand() * 60); S = int(rand() * 60)
      f = i % 2 == 0 ? "" : fraction[1 + int(rand() * 4)]
      printf "%d-%02d-%02dT%02d:%02d:%02d%s%s\n", y, m, d, H, M, S, f, zone[1 + int(rand() * 10)]
    }
  }' ;;
*)
  echo "usage: date_corpus.sh real|mixed|rfc3339 [LINES]" >&2
  exit 2 ;;
esac
