# Bash completion of both installed programs, asked as bash asks it: the
# installed file is sourced, the words of a command line are set, and the
# function registered for the program's name gives the candidates. With
# bash-completion present, its loader also finds both files by name.
. "$(dirname "$0")/lib.sh"
completions=$TESSEL_INSTALLED/$TESSEL_DATADIR/bash-completion/completions
[ -d "$completions" ] || die "no installed completions at $completions"
mkdir -p "$scratch/work/alpha" "$scratch/work/beta" "$scratch/work/dates"
touch "$scratch/work/alpine" "$scratch/work/data.txt"
cd "$scratch/work" || exit 1

# complete FILE WORD... : the candidates for the last WORD, one a line.
complete_words() {
  bash --norc --noprofile -c '
    compopt() { :; }  # only options of the reply; there is no readline here
    source "$1" || exit 1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    spec=$(complete -p "$1") || exit 1
    function=${spec#*-F }
    function=${function%% *}
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$@" | sed '/^$/d'
}

burrow=$completions/burrow
date=$completions/$TESSEL_DATE_NAME
d=$TESSEL_DATE_NAME
# rows: file | words (separated by ';') | candidates (separated by ' ')
while IFS='|' read -r file words want; do
  [ -n "$file" ] || continue
  IFS=';' read -r -a argv <<<"$words;"  # the ';' keeps an empty last word
  # bash sorts what it shows; folders come in the order they are read.
  got=$(complete_words "${!file}" "${argv[@]}" | LC_ALL=C sort | paste -sd' ')
  want=$(printf '%s\n' $want | LC_ALL=C sort | paste -sd' ')
  expect_eq "completion of '$words'" "$got" "$want"
done <<EOF_CASES
burrow|burrow;--p|--parents
burrow|burrow;--|--parents --mode= --verbose --help --version
burrow|burrow;-|-p -m --parents --mode= --verbose --help --version
burrow|burrow;-m;|
burrow|burrow;--mode;=;|
burrow|burrow;al|alpha
burrow|burrow;-p;|alpha beta dates
burrow|burrow;--;--v|
date|$d;--u|--utc --uct --universal
date|$d;--f|--file=
date|$d;-f;da|data.txt dates
date|$d;--file;=;al|alpha alpine
date|$d;-d;|
date|$d;-s;to|
date|$d;+%-|+%-d +%-e +%-H +%-I +%-j +%-k +%-l +%-m +%-M +%-s +%-S +%-U +%-w +%-W +%-y +%-Y
date|$d;+%Y%_|+%Y%_d +%Y%_e +%Y%_H +%Y%_I +%Y%_j +%Y%_k +%Y%_l +%Y%_m +%Y%_M +%Y%_s +%Y%_S +%Y%_U +%Y%_w +%Y%_W +%Y%_y +%Y%_Y
EOF_CASES

# Every directive of the help text follows an open '%'; text that ends in
# a whole directive (or in "%%", a literal %) gets a '%' added.
all='%% %a %A %b %B %c %d %D %e %h %H %I %j %k %l %m %M %n %p %r %s %S %t %T %U %w %W %x %X %y %Y %Z'
expect_eq "after +" "$(complete_words "$date" "$d" + | paste -sd' ')" "$(printf '+%s\n' $all | paste -sd' ')"
expect_eq "after +%" "$(complete_words "$date" "$d" +% | paste -sd' ')" "$(printf '+%s\n' $all | paste -sd' ')"
expect_eq "after +%H:" "$(complete_words "$date" "$d" +%H: | paste -sd' ')" "$(printf '+%%H:%s\n' $all | paste -sd' ')"
expect_eq "after +%d_ (no modifier)" "$(complete_words "$date" "$d" +%d_ | paste -sd' ')" "$(printf '+%%d_%s\n' $all | paste -sd' ')"
expect_eq "after +%%" "$(complete_words "$date" "$d" +%% | paste -sd' ')" "$(printf '+%%%%%s\n' $all | paste -sd' ')"

if [ -f /usr/share/bash-completion/bash_completion ]; then
  expect_eq "bash-completion's loader" "$(env -i bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    XDG_DATA_DIRS=$1
    __load_completion burrow && __load_completion "$2" && complete -p burrow "$2"' _ \
    "$TESSEL_INSTALLED/$TESSEL_DATADIR" "$d")" \
    "complete -F _burrow burrow
complete -F _corvale_date $d"
else
  echo "bash-completion is not installed: its loader is not tried (scripts/install-deps installs it)"
fi
finish
