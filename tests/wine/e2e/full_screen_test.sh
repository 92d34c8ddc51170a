#!/usr/bin/env bash
# "/s" as the system starts it: one topmost pop-up over the whole virtual
# screen (every monitor) that shows the engine's frames in the colour ramp,
# and a key press ends it with 0.
#   full_screen_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/e2e_lib.sh"

watch_start
rest_pointer 500 400
started=$(now_ms)
start_bg "$Work/saver.log" wine "$Scr" /s
saver=$LastPid
expect_full_screen_window "/s" "$saver"

expect_engine_frames "$started"

end_with_key "$saver"
expect_eq "exit code after a key press" 0 "$ExitStatus"
watch_stop
expect_eq "saver windows ever created" 1 "$(grep -c ' WindowsScreenSaverClass ' "$WatchLog")"
finish
