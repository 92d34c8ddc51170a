#!/usr/bin/env bash
# Requests the saver rejects, and the settings request it has no dialog for,
# end with -1 and make no window. The launcher passes each command line byte
# for byte and reports the code as Windows gives it; started by Wine itself,
# the same requests end with 255, the code modulo 256.
#   rejected_requests_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/e2e_lib.sh"

# name | text after the quoted program name (printf escapes) | the same as
# arguments for Wine, or "-" when Wine cannot pass it unchanged
Cases=(
    "settings, joined to the quoted name|/c|/c"
    "no switch at all||"
    "unknown letter| /x|/x"
    "question mark| /?|/?"
    "preview without a handle| /p|/p"
    "preview with letters for a handle| /p abc|/p abc"
    "preview with a colon| /p:345|/p:345"
    "tab before the letter| /\\ts|-"
    "byte 128 as the letter| /\\x80|-"
    "byte 233 as the letter| \\xe9|-"
)

for row in "${Cases[@]}"; do
    IFS='|' read -r name rest wineArgs <<<"$row"
    watch_start
    start_launched "$Work/launch.log" "$Scr" "$rest"
    await_exit 20 "$LastPid"
    expect_eq "$name: launcher" 0 "$ExitStatus"
    expect_eq "$name: exit code" "exit -1" "$(tr -d '\r' <"$Work/launch.log" | grep '^exit ')"
    watch_stop
    created=$(grep '^create ' "$WatchLog" | tr '\n' ';')
    expect_eq "$name: windows created" "" "$created"

    if [ "$wineArgs" != "-" ]; then
        # shellcheck disable=SC2086 # the arguments are words on purpose
        start_bg "$Work/wine.log" wine "$Scr" $wineArgs
        await_exit 20 "$LastPid"
        expect_eq "$name: exit status under Wine" 255 "$ExitStatus"
    fi
done
finish
