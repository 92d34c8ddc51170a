#!/usr/bin/env bash
# Real input from the X server ends a full-screen saver with 0: a key, each
# mouse button, a mouse movement of more than four pixels. Four pixels of
# movement leave it running.
#   input_close_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/e2e_lib.sh"

# The pointer rests here when the saver starts, so the saver's reference
# point for the movement rule is known.
StartX=500
StartY=400

# name | xdotool arguments | ends the saver
Cases=(
    "key press|key a|yes"
    "function key|key F5|yes"
    "left button|click 1|yes"
    "middle button|click 2|yes"
    "right button|click 3|yes"
    "5 px movement (4 right, 1 down)|mousemove $((StartX + 4)) $((StartY + 1))|yes"
    "5 px movement (5 up)|mousemove $StartX $((StartY - 5))|yes"
    "4 px movement (3 right, 1 down)|mousemove $((StartX + 3)) $((StartY + 1))|no"
    "4 px movement (2 left, 2 up)|mousemove $((StartX - 2)) $((StartY - 2))|no"
)

for row in "${Cases[@]}"; do
    IFS='|' read -r name input ends <<<"$row"
    # The row before may have ended its saver by moving the pointer away.
    rest_pointer "$StartX" "$StartY" || continue
    start_bg "$Work/saver.log" wine "$Scr" /s
    saver=$LastPid
    if ! await_saver_window 20 "Screen Saver" "$saver"; then
        fail "$name: $WindowWait"
        continue
    fi
    # Input reaches the saver once it is the foreground window.
    window=$(window_field "$(saver_windows "Screen Saver")" window)
    wait_until 5 foreground_is "$window" || fail "$name: the saver never came to the front"
    # shellcheck disable=SC2086 # the arguments are words on purpose
    xdotool $input
    if [ "$ends" = yes ]; then
        await_exit 10 "$saver"
        expect_eq "$name: exit code" 0 "$ExitStatus"
    else
        expect_still_drawing "$name" "$saver" "Screen Saver"
        end_with_key "$saver"
        expect_eq "$name: exit code after a later key press" 0 "$ExitStatus"
    fi
    if is_running "$saver"; then
        signal_started TERM "$saver"
        wait "$saver" 2>/dev/null || true
    fi
done
finish
