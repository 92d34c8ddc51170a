#!/usr/bin/env bash
# A second "/s" while a saver runs brings the running one forward and ends
# with 0, without a window of its own.
#   second_instance_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/e2e_lib.sh"

watch_start
start_bg "$Work/first.log" wine "$Scr" /s
first=$LastPid
wait_until 20 has_saver_window "Screen Saver" || fail "no full-screen window appeared"
window=$(window_field "$(saver_windows "Screen Saver")" window)

start_bg "$Work/second.log" wine "$Scr" /s
await_exit 20 "$LastPid"
expect_eq "exit code of the second start" 0 "$ExitStatus"

is_running "$first" || fail "the first saver ended"
lines=$(saver_windows "Screen Saver")
expect_eq "full-screen windows" 1 "$(grep -c . <<<"$lines")"
expect_eq "the window left is the first one" "$window" "$(window_field "$lines" window)"
# (Another window cannot be put in front first: the saver closes when it
# loses activation. So this shows only that the first stays in front.)
wait_until 5 foreground_is "$window" || expect_eq "foreground window" "$window" "$(foreground)"

end_with_key "$first"
expect_eq "exit code of the first saver" 0 "$ExitStatus"
watch_stop
expect_eq "saver windows ever created" 1 "$(grep -c ' WindowsScreenSaverClass ' "$WatchLog")"
finish
