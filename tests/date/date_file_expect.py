"""Dates for the date program's file conversion, and the lines it must print
for them, computed with Python's datetime and zoneinfo.

  date_file_expect.py dates FILE [wide]
      writes the dates: instants spread over 1970..2037 and the
      seconds around the zone changes of the test zones, each written in
      local time with an explicit offset, as mail headers and as ISO dates
      (and their values to FILE.instants); with "wide", instants spread over
      1900..2100 and the seconds around the changes of the wide test zones
      in years before 1970 and after 2038;
  date_file_expect.py expect FILE DIR [ZONE UTC FORMAT]...
      writes to DIR/want.N, for the Nth triple, what `date -f FILE +FORMAT`
      shows for them (an empty FORMAT: the default layout) with TZ=ZONE
      (empty: TZ unset, /etc/localtime), and with -u when UTC is 1.

The lines are formatted here field by field (the C locale's names), not
with strftime.
"""
import datetime
import os
import random
import sys
import zoneinfo

UTC = datetime.timezone.utc
DAYS = "Sunday Monday Tuesday Wednesday Thursday Friday Saturday".split()
MONTHS = ("January February March April May June July August September October "
          "November December").split()
TEST_ZONES = ["America/New_York", "Australia/Lord_Howe"]
WIDE_TEST_ZONES = ["America/New_York", "Europe/London", "Australia/Lord_Howe"]
WRITTEN_OFFSETS = [0, -5 * 60, 5 * 60 + 30, 9 * 60, -8 * 60, 12 * 60 + 45, -9 * 60 - 30]


def changes(zone, year):
    """The instants of YEAR at which ZONE's offset or abbreviation changes."""
    tz = zoneinfo.ZoneInfo(zone)
    start = int(datetime.datetime(year, 1, 1, tzinfo=UTC).timestamp())
    end = int(datetime.datetime(year + 1, 1, 1, tzinfo=UTC).timestamp())

    def state(t):
        d = datetime.datetime.fromtimestamp(t, tz)
        return d.utcoffset(), d.tzname()

    found = []
    t = start
    while t < end:
        if state(t) != state(t + 3600):
            lo, hi = t, t + 3600  # state(lo) differs from state(hi)
            while hi - lo > 1:
                mid = (lo + hi) // 2
                if state(mid) == state(lo):
                    lo = mid
                else:
                    hi = mid
            found.append(hi)
        t += 3600
    return found


def instants():
    rng = random.Random(12)
    # Written years stay within 1970..2037: dates before 1970 are invalid.
    first, last = 86400, 2145916800 - 86400  # 1970-01-02, 2037-12-31
    out = [0, 1622580824, first, last]
    for zone in TEST_ZONES:
        for year in (1974, 1987, 2006, 2007, 2021, 2037):
            for t in changes(zone, year):
                out += [t - 1, t, t + 1]
    out += [rng.randrange(first, last) for _ in range(2400)]
    return out


def wide_instants():
    rng = random.Random(21)
    first = int(datetime.datetime(1900, 1, 2, tzinfo=UTC).timestamp())
    last = int(datetime.datetime(2100, 12, 30, tzinfo=UTC).timestamp())
    # The ends of 32 bits (1901-12-13 20:45:52 and 2038-01-19 03:14:07 UTC)
    # and 1969-12-31 23:59:59 UTC, with their neighbours.
    out = [first, last, -2**31 - 1, -2**31, 2**31 - 1, 2**31, -1, 0]
    for zone in WIDE_TEST_ZONES:
        for year in (1916, 1918, 1942, 1945, 1960, 1968, 1971, 2038, 2040, 2070, 2099):
            for t in changes(zone, year):
                out += [t - 1, t, t + 1]
    out += [rng.randrange(first, last) for _ in range(2400)]
    return out


def written(t, i):
    """Instant T as text, in one of the layouts and written offsets."""
    minutes = WRITTEN_OFFSETS[i % len(WRITTEN_OFFSETS)]
    d = datetime.datetime.fromtimestamp(t, datetime.timezone(datetime.timedelta(minutes=minutes)))
    sign = "-" if minutes < 0 else "+"
    zone = "%s%02d%02d" % (sign, abs(minutes) // 60, abs(minutes) % 60)
    if i % 2 == 0:
        return "%s, %02d %s %d %02d:%02d:%02d %s" % (
            DAYS[(d.weekday() + 1) % 7][:3], d.day, MONTHS[d.month - 1][:3], d.year,
            d.hour, d.minute, d.second, zone)
    return "%d-%02d-%02d %02d:%02d:%02d %s" % (d.year, d.month, d.day, d.hour, d.minute,
                                              d.second, zone)


def number(value, width, pad, flag):
    if flag == "-":
        return str(value)
    if flag == "_":
        pad = " "
    text = str(abs(value))
    sign = "-" if value < 0 else ""
    width -= len(sign)
    if pad == "0":
        return sign + text.rjust(width, "0")
    return (sign + text).rjust(width + len(sign), " ")


def expand(fmt, d, t, zone_name):
    wday = (d.weekday() + 1) % 7
    yday = d.timetuple().tm_yday - 1
    off = int(d.utcoffset().total_seconds())
    hour12 = d.hour % 12 or 12
    out = []
    i = 0
    while i < len(fmt):
        c = fmt[i]
        if c != "%" or i + 1 == len(fmt):
            out.append(c)
            i += 1
            continue
        flag = ""
        if fmt[i + 1] in "-_":
            flag = fmt[i + 1]
            i += 1
        c = fmt[i + 1]
        i += 2
        sub = lambda f: expand(f, d, t, zone_name)
        out.append({
            "%": lambda: "%",
            "a": lambda: DAYS[wday][:3], "A": lambda: DAYS[wday],
            "b": lambda: MONTHS[d.month - 1][:3], "h": lambda: MONTHS[d.month - 1][:3],
            "B": lambda: MONTHS[d.month - 1],
            "c": lambda: sub("%a %b %e %H:%M:%S %Y"),
            "d": lambda: number(d.day, 2, "0", flag), "e": lambda: number(d.day, 2, " ", flag),
            "D": lambda: sub("%m/%d/%y"), "x": lambda: sub("%m/%d/%y"),
            "H": lambda: number(d.hour, 2, "0", flag), "k": lambda: number(d.hour, 2, " ", flag),
            "I": lambda: number(hour12, 2, "0", flag), "l": lambda: number(hour12, 2, " ", flag),
            "j": lambda: number(yday + 1, 3, "0", flag),
            "m": lambda: number(d.month, 2, "0", flag), "M": lambda: number(d.minute, 2, "0", flag),
            "n": lambda: "\n", "t": lambda: "\t",
            "p": lambda: "AM" if d.hour < 12 else "PM",
            "r": lambda: sub("%I:%M:%S %p"),
            "s": lambda: number(t, 1, "0", flag),
            "S": lambda: number(d.second, 2, "0", flag),
            "T": lambda: sub("%H:%M:%S"), "X": lambda: sub("%H:%M:%S"),
            "U": lambda: number((yday + 7 - wday) // 7, 2, "0", flag),
            "w": lambda: number(wday, 1, "0", flag),
            "W": lambda: number((yday + 7 - (wday + 6) % 7) // 7, 2, "0", flag),
            "y": lambda: number(d.year % 100, 2, "0", flag),
            "Y": lambda: number(d.year, 1, "0", flag),
            "Z": lambda: zone_name,
            "z": lambda: "%s%02d%02d" % ("-" if off < 0 else "+", abs(off) // 3600,
                                         abs(off) % 3600 // 60),
        }[c]())
    return "".join(out)


def main():
    if sys.argv[1] == "dates":
        times = wide_instants() if sys.argv[3:] == ["wide"] else instants()
        with open(sys.argv[2], "w") as f:
            for i, t in enumerate(times):
                f.write(written(t, i) + "\n")
        with open(sys.argv[2] + ".instants", "w") as f:
            f.write("".join("%d\n" % t for t in times))
        return
    path, outdir, cases = sys.argv[2], sys.argv[3], sys.argv[4:]
    with open(path + ".instants") as f:
        times = [int(line) for line in f]
    for n in range(len(cases) // 3):
        zone, universal, fmt = cases[3 * n:3 * n + 3]
        with open(os.path.join(outdir, "want.%d" % n), "w") as f:
            f.write(expected(times, zone, universal == "1", fmt))


def expected(times, zone, universal, fmt):
    if universal:
        tz = UTC
    elif zone:
        tz = zoneinfo.ZoneInfo(zone)
    elif os.path.exists("/etc/localtime"):
        with open("/etc/localtime", "rb") as f:
            tz = zoneinfo.ZoneInfo.from_file(f)
    else:
        tz = UTC
    if not fmt:
        fmt = "%a %b %e %H:%M:%S UTC %Y" if universal else "%a %b %e %H:%M:%S %Z %Y"
    out = []
    for t in times:
        d = datetime.datetime.fromtimestamp(t, tz)
        # A universal record is the C library's own, whose zone is "GMT".
        name = "GMT" if universal else (d.tzname() or "UTC")
        out.append(expand(fmt, d, t, name) + "\n")
    return "".join(out)

main()
