#!/usr/bin/env bash
# A saver started with "wine" goes, window and all, when the pid of that
# command is ended: the drivers end a saver that failed to close this way, and
# one left running would stand over every later test's screen. Under Wine 10
# that pid is the wrapper's (scripts/wine10/wine), which must pass the signal on.
#   ended_by_pid_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/e2e_lib.sh"

no_saver_left() { [ -z "$(saver_pids)" ]; }
no_saver_window() { ! has_saver_window "Screen Saver"; }

start_bg "$Work/saver.log" wine "$Scr" /s
saver=$LastPid
if expect_full_screen_window "/s" "$saver"; then
    kill "$saver"
    wait_until 10 has_exited "$saver" || fail "the command that started the saver is still there"
    wait_until 10 no_saver_left || fail "the saver still runs after the pid that started it was ended"
    wait_until 10 no_saver_window || fail "the saver's window is still there"
fi
finish
