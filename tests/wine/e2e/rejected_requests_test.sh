#!/usr/bin/env bash
# Requests the saver rejects, and the settings request it has no dialog for,
# end with -1 and make no window. One row for each kind of request; every
# spelling of each is a row of the scan's own table. The launcher passes each
# command line byte for byte, including what only a real command line can
# carry (a tab, bytes above 127, quotes, a switch joined to the quoted name),
# and reports the code as Windows gives it; started by Wine itself, the same
# requests end with 255, the code modulo 256.
#   rejected_requests_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/e2e_lib.sh"

# name | text after the quoted program name (printf escapes) | the same as
# arguments for Wine, or "-" when Wine cannot pass it unchanged
Cases=(
    "settings, joined to the quoted name|/c|/c"
    "no switch at all||"
    "unknown letter| /x|/x"
    "preview without a handle| /p|/p"
    "preview of a handle that is no window| /p 4000000000|/p 4000000000"
    "password change outside the 95/98 family| /a|/a"
    "tab before the letter| /\\ts|-"
    "byte 128 as the letter| /\\x80|-"
    "the switch in quotes| \"/s\"|-"
)

for row in "${Cases[@]}"; do
    IFS='|' read -r name rest wineArgs <<<"$row"
    watch_start
    start_launched "$Work/launch.log" "$Scr" "$rest"
    await_exit 20 "$LastPid"
    expect_eq "$name: launcher" 0 "$ExitStatus"
    expect_eq "$name: exit code" "exit -1" "$(tr -d '\r' <"$Work/launch.log" | grep '^exit ')"
    watch_stop
    # Only the saver's windows count: Wine makes windows of its own in other
    # programs whenever it likes.
    saver=$(tr -d '\r' <"$Work/launch.log" | awk '$1 == "started" { print $2 }')
    [ -n "$saver" ] || fail "$name: the launcher did not say which process it started"
    expect_eq "$name: windows of the saver" "" "$(saver_windows_created "$saver" | tr '\n' ';')"

    if [ "$wineArgs" != "-" ]; then
        # shellcheck disable=SC2086 # the arguments are words on purpose
        start_bg "$Work/wine.log" wine "$Scr" $wineArgs
        await_exit 20 "$LastPid"
        expect_eq "$name: exit status under Wine" 255 "$ExitStatus"
    fi
done
finish
