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
printf '#!/bin/sh\n[ "$1" != --version ] || echo "wine-8.0 (a stand-in)"\n' >"$Work/bin/wine"
printf '#!/bin/sh\nexit 0\n' >"$Work/bin/wineboot"
printf '#!/bin/sh\nexit 0\n' >"$Work/bin/wineserver"
chmod +x "$Work/bin/wine" "$Work/bin/wineboot" "$Work/bin/wineserver"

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
    QUILLMOOR_WINE=8 PATH="$Work/bin:$PATH" bash "$Wrapper" "$Work/prefix$k" \
        sh -c "mkdir -p \"\$WINEPREFIX\"; touch '$Work/ran$k'; $code" >"$Work/out$k" 2>"$Work/err$k" || status=$?
    [ -e "$Work/ran$k" ] || fail "$name: the command did not run; it said: $(tr '\n' ';' <"$Work/err$k")"
    expect_eq "$name: the wrapper's status" "$expected" "$status"
    # The prefix of a command that passed goes; one that failed stays.
    kept=no
    [ ! -d "$Work/prefix$k" ] || kept=yes
    expect_eq "$name: the prefix kept" "$([ "$expected" -eq 0 ] && echo no || echo yes)" "$kept"
done
finish
