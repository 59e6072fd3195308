# The manual pages: each made page renders without a single groff warning
# (argument render), and `man -l` shows each installed, compressed page
# with its name line and sections (argument show).
. "$(dirname "$0")/lib.sh"
pages="man1/burrow.1 man1/$TESSEL_DATE_NAME.1 man3/tessel.3"
case $1 in
  render)
    command -v groff >/dev/null || skip "groff is not installed (scripts/install-deps installs it)"
    for page in $pages; do
      made=$TESSEL_BUILD/man/${page#*/}
      [ -f "$made" ] || { fail "no page $made"; continue; }
      expect_eq "groff's warnings on ${page#*/}" "$(groff -man -Tutf8 -ww -z "$made" 2>&1; echo "status $?")" \
        "status 0"
    done
    ;;
  show)
    command -v man >/dev/null || skip "man is not installed (scripts/install-deps installs man-db)"
    names="burrow - make directories
$TESSEL_DATE_NAME - print, convert or set the date and time
tessel - the corvale common library"
    for page in $pages; do
      installed=$TESSEL_INSTALLED/$TESSEL_MANDIR/$page.gz
      gzip -t "$installed" || { fail "$installed is not a gzip file"; continue; }
      shown=$(env MANWIDTH=80 MANPAGER=cat LC_ALL=C.UTF-8 man -l "$installed" 2>"$scratch/errors")
      expect_eq "man's complaints about $page" "$(cat "$scratch/errors")" ""
      name=$(basename "$page" | sed 's/\.[0-9]$//')
      expect_eq "the name line of $page" \
        "$(printf '%s\n' "$shown" | sed -n '/^NAME$/{n;s/^ *//;p}')" \
        "$(printf '%s\n' "$names" | grep "^$name - ")"
      for section in SYNOPSIS DESCRIPTION "SEE ALSO"; do
        printf '%s\n' "$shown" | grep -qx "$section" || fail "$page shows no $section section"
      done
    done
    # The date page states the program's exit statuses.
    shown=$(env MANWIDTH=80 MANPAGER=cat man -l "$TESSEL_INSTALLED/$TESSEL_MANDIR/man1/$TESSEL_DATE_NAME.1.gz")
    expect_eq "exit statuses of $TESSEL_DATE_NAME" \
      "$(printf '%s\n' "$shown" | sed -n '/^EXIT STATUS/,/^[A-Z]/p' | grep -oE '^       [0-9]+ ' | tr -d ' ' | paste -sd' ')" \
      "0 1 2"
    ;;
  *) die "unknown check $1" ;;
esac
finish
