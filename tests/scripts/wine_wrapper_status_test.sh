#!/usr/bin/env bash
# scripts/with-wine.sh ends with its command's status: 0, a failure's own
# number, and 128 + n for a command that a signal ended, as a shell reports
# it; the prefix is removed after a 0 and kept after any other. The exit
# status is the wrapper's own doing, not Wine's: stand-in Wine
# programs first in the search path answer as Wine 8 does and start nothing,
# so the wrapper runs its real X server and its command in a second or so.
#   wine_wrapper_status_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"
# It starts no saver and runs beside the tests that do: theirs are left alone.
trap 'rm -rf "$Work"' EXIT

Wrapper=$(cd "$(dirname "$0")/../.." && pwd)/scripts/with-wine.sh
mkdir -p "$Work/bin"
# Each stand-in writes the call it was given to $Calls, and wine answers
# --version as Wine 8 does.
Calls=$Work/calls
for program in wine wineboot wineserver; do
    printf '#!/bin/sh\necho "$(basename "$0") $*" >>"%s"\n[ "$*" != --version ] || echo "wine-8.0 (a stand-in)"\n' \
        "$Calls" >"$Work/bin/$program"
    chmod +x "$Work/bin/$program"
done
# The calls the wrapper makes under Wine 8, in order: the version, the
# prefix made and waited for, one server for the run with its programs
# started, the window manager's setting, and the servers ended at the end.
ExpectedCalls="wine --version;wineboot -i;wineserver -w;wineserver -p;wine cmd /c exit;wine reg add HKCU\\Software\\Wine\\X11 Driver /v Managed /d N /f;wineserver -k"

# name | the command's shell code | the wrapper's status
Cases=(
    "a command that succeeds|exit 0|0"
    "a command that fails with 3|exit 3|3"
    "a command that fails with 255|exit 255|255"
    "a command ended by SIGKILL|kill -s KILL \$\$|$((128 + $(kill -l KILL)))"
    "a command ended by SIGUSR1|kill -s USR1 \$\$|$((128 + $(kill -l USR1)))"
)

for k in "${!Cases[@]}"; do
    IFS='|' read -r name code expected <<<"${Cases[$k]}"
    status=0
    rm -f "$Calls"
    QUILLMOOR_WINE=8 PATH="$Work/bin:$PATH" bash "$Wrapper" "$Work/prefix$k" \
        sh -c "mkdir -p \"\$WINEPREFIX\"; touch '$Work/ran$k'; $code" >"$Work/out$k" 2>"$Work/err$k" || status=$?
    [ -e "$Work/ran$k" ] || fail "$name: the command did not run; it said: $(tr '\n' ';' <"$Work/err$k")"
    expect_eq "$name: the wrapper's status" "$expected" "$status"
    # The prefix of a command that passed goes; one that failed stays.
    kept=no
    [ ! -d "$Work/prefix$k" ] || kept=yes
    expect_eq "$name: the Wine programs' calls" "$ExpectedCalls" "$(paste -sd ';' "$Calls")"
    expect_eq "$name: the prefix kept" "$([ "$expected" -eq 0 ] && echo no || echo yes)" "$kept"
done
finish
