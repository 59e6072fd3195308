#!/bin/sh
# The layering check over a small tree of its own: each include that breaks
# the rules is reported by file and line, and only those; the allowed ones
# pass.
#   check_layering_test.sh CHECK_LAYERING
set -eu
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree"
mkdir -p lib/files lib/datetime lib/zone platform/host platform/os2 quillet date burrow examples tests/x
put() { printf '%s\n' "$2" > "$1"; }
put lib/files/ok.cc '#include "tessel.h"
#include "lib/files/files_internal.h"
#include "platform/host/host_calls.h"
#include "platform/os2/os2_calls.h"
#include "generated_grammar.h"
#include <stdio.h>'
put lib/files/across.cc '#include "tessel.h"
#include "lib/os2/os2_internal.h"'
put lib/datetime/grammar.y '%{
  #  include "quillet/quillet.h"
%}'
put platform/host/host.cc '#include "tessel.h"'
put platform/os2/calls.cc '#include "platform/host/host_calls.h"
#include "lib/os2/os2_internal.h"'
put lib/datetime/resolve.cc '#include "lib/datetime/date_parse.h"
#include "lib/zone/zone_setup.h"'
put lib/zone/zone_setup.cc '#include "lib/zone/zone_table.h"
#include "lib/datetime/date_parse.h"'
put platform/os2/zone.cc '#include "lib/zone/civil.h"'
put quillet/local_time.cc '#include "tessel.h"
#include "lib/zone/zone_table.h"
#include "platform/host/host_calls.h"'
put quillet/format_time.cc '#include "quillet/quillet.h"
#include "lib/datetime/zone_table.h"'
put date/command.cc '#include "tessel.h"
#include "quillet/quillet.h"
#include "platform/runtime/runtime.h"
#include "platform/host/host_calls.h"'
put burrow/main.cc '#include "platform/catalog/catalog.h"
#include "lib/files/files_internal.h"
#include "tests/support/files.h"'
put examples/modes.c '#include <tessel.h>
#include "lib/modes/mode_internal.h"'
put tests/x/inside_test.cc '#include "lib/os2/os2_internal.h"'

status=0
sh "$check" "$tree" > out.txt || status=$?
found=$(sed -n 's/^\([^:]*:[0-9]*\): .*/\1/p' out.txt | sort | tr '\n' ' ')
want="burrow/main.cc:2 burrow/main.cc:3 date/command.cc:4 examples/modes.c:2 \
lib/datetime/grammar.y:2 lib/files/across.cc:2 lib/zone/zone_setup.cc:2 \
platform/host/host.cc:1 platform/os2/calls.cc:2 platform/os2/zone.cc:1 quillet/format_time.cc:2 \
quillet/local_time.cc:2 "
if [ "$status" -ne 1 ] || [ "$found" != "$want" ]; then
  echo "status $status (want 1); reported: $found"
  echo "wanted:   $want"
  cat out.txt
  exit 1
fi
