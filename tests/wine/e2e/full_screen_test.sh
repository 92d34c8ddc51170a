#!/usr/bin/env bash
# "/s" as the system starts it: one topmost pop-up over the whole screen that
# shows the engine's frames in the colour ramp, and a key press ends it with 0.
#   full_screen_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/e2e_lib.sh"

read -r _ screenWidth screenHeight _ <<<"$(probe | head -n1)"

watch_start
xdotool mousemove 500 400
started=$(now_ms)
start_bg "$Work/saver.log" wine "$Scr" /s
saver=$LastPid
wait_until 20 has_saver_window "Screen Saver" || fail "no full-screen window appeared"

lines=$(saver_windows "Screen Saver")
expect_eq "full-screen windows" 1 "$(grep -c . <<<"$lines")"
window=$(window_field "$lines" window)
expect_eq "parent" 0 "$(window_field "$lines" parent)"
expect_eq "style (WS_POPUP|WS_VISIBLE|WS_CLIPSIBLINGS|WS_CLIPCHILDREN)" 0x96000000 "$(window_field "$lines" style)"
expect_eq "extended style (WS_EX_TOPMOST)" 0x00000008 "$(window_field "$lines" exstyle)"
expect_eq "rectangle" "0 0 $screenWidth $screenHeight" "$(window_rect "$lines")"
# The window is brought forward only once it exists, so allow a moment.
wait_until 5 foreground_is "$window" || expect_eq "foreground window" "$window" "$(foreground)"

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
