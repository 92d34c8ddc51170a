#!/usr/bin/env bash
# A command run by hand with the prefix of a run that is going on, as one
# test may be run beside a whole run of scripts/test.sh, stops before it
# touches the prefix, and leaves the run green: its prefix as it was, its X
# server and its processes running, and its status 0. Stand-in Wine programs
# first in the search path answer as Wine 8 does and start nothing, so each
# wrapper runs its real X server and its command in a second or so.
#   prefix_lock_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"
# It starts no saver and runs beside the tests that do: theirs are left alone.
trap 'signal_started KILL "${Whole:-}"; rm -rf "$Work"' EXIT

Wrapper=$(cd "$(dirname "$0")/../.." && pwd)/scripts/with-wine.sh
mkdir -p "$Work/bin"
for program in wine wineboot wineserver; do
    printf '#!/bin/sh\n[ "$*" != --version ] || echo "wine-8.0 (a stand-in)"\n' >"$Work/bin/$program"
    chmod +x "$Work/bin/$program"
done
Prefix=$Work/wineprefix
export PATH="$Work/bin:$PATH" QUILLMOOR_WINE=8

# The whole run: it marks its prefix, waits to be let go, and passes only
# when its prefix still holds its mark and its X server still answers.
bash "$Wrapper" "$Prefix" sh -c '
    mkdir -p "$WINEPREFIX" && echo whole >"$WINEPREFIX/mark" && touch "$1/started"
    while [ ! -e "$1/go" ]; do sleep 0.1; done
    [ "$(cat "$WINEPREFIX/mark")" = whole ] || { echo "the prefix lost its mark" >&2; exit 1; }
    xdpyinfo >/dev/null 2>&1 || { echo "the X server went" >&2; exit 1; }' sh "$Work" >"$Work/whole.out" 2>&1 &
Whole=$!
remember_started "$Whole"
whole_started() { [ -e "$Work/started" ]; }
if ! wait_until 60 whole_started; then
    fail "the whole run did not start its command: $(tr '\n' ';' <"$Work/whole.out")"
    finish
fi

# The test run by hand beside it, with the same prefix.
status=0
bash "$Wrapper" "$Prefix" touch "$Work/one_ran" >"$Work/one.out" 2>&1 || status=$?
expect_eq "the one-test command's status" 1 "$status"
expect "the one-test command ran its command beside the whole run" [ ! -e "$Work/one_ran" ]
grep -qF "with-wine.sh: error: stopped before the command, at the prefix's lock: another run uses the prefix $Prefix" \
    "$Work/one.out" || fail "the one-test command did not say why it stopped: $(tr '\n' ';' <"$Work/one.out")"

touch "$Work/go"
await_exit 60 "$Whole"
expect_eq "the whole run's status (it said: $(tr '\n' ';' <"$Work/whole.out"))" 0 "$ExitStatus"
finish
