#!/usr/bin/env bash
# "/s" as the system starts it: one topmost pop-up over the whole screen that
# shows the engine's frames in the colour ramp, and a key press ends it with 0.
#   full_screen_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/e2e_lib.sh"

read -r screenWidth screenHeight <<<"$(screen_size)"

watch_start
rest_pointer 500 400
started=$(now_ms)
start_bg "$Work/saver.log" wine "$Scr" /s
saver=$LastPid
expect_full_screen_window "/s" "$saver"

# Still frames: the saver is stopped while the screen is read, then the
# frame's number is searched among the engine's frames. Two stills, a moment
# apart, must both be frames of the engine, the later one further on. A frame
# can be caught half flushed to the X server, so a few attempts are allowed.
frames=()
for attempt in 1 2 3 4 5; do
    sleep 0.4
    pid=$(saver_pids | head -n1)
    kill -STOP "$pid"
    elapsed=$(($(now_ms) - started))
    /usr/bin/import -window root -depth 8 "rgb:$Work/screen.rgb"
    kill -CONT "$pid"
    # The timer cannot tick faster than every 2 ms, which bounds the search.
    result=$(wine "$Fixtures/frame_match.exe" "$screenWidth" "$screenHeight" \
        "$(windows_path "$Work/screen.rgb")" $((elapsed / 2 + 100)) </dev/null | tr -d '\r')
    echo "still $attempt after $elapsed ms: $result"
    if [[ $result == frame* ]]; then
        frames+=("${result#frame }")
        [ "${#frames[@]}" -lt 2 ] || break
    fi
done
if [ "${#frames[@]}" -lt 2 ]; then
    fail "fewer than two stills showed a frame of the engine; last: $result"
elif [ "${frames[1]}" -le "${frames[0]}" ]; then
    fail "the picture did not move on: frames ${frames[*]}"
fi

end_with_key "$saver"
expect_eq "exit code after a key press" 0 "$ExitStatus"
watch_stop
expect_eq "saver windows ever created" 1 "$(grep -c ' WindowsScreenSaverClass ' "$WatchLog")"
finish
