#!/usr/bin/env bash
# CPU seconds a running saver uses per second of full-screen run, and the
# frames per second it shows. Run inside scripts/with-wine.sh with the screen
# size wanted in QUILLMOOR_SCREEN:
#   bench/saver_cpu.sh SECONDS FRAME_MATCH_EXE SCR...
# Each saver is started full screen and left to settle. At both ends of the
# measured interval its process is stopped, its user and system time read from
# /proc and the screen captured; FRAME_MATCH_EXE (the engine's own frames)
# tells which frame the screen shows. The interval is counted from the first
# resume to the second stop, so the stopped time counts neither way.
set -euo pipefail
seconds=$1
frame_match=$2
shift 2
ticks=$(getconf CLK_TCK)
screen=${QUILLMOOR_SCREEN:-1024x768x24}
screen_width=${screen%%x*}
screen_rest=${screen#*x}
screen_height=${screen_rest%%x*}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/saver-window.sh
. "$(dirname "$0")/../scripts/saver-window.sh"

cpu_ticks() {
    # Fields 14 and 15 of /proc/PID/stat, counted after the command name,
    # which is in parentheses and may contain blanks.
    sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

# frame_shown PID MAX_FRAMES: with PID stopped, the number of the frame on the
# screen. A frame can be caught half sent to the X server; then the process
# runs on a moment and the capture is taken again.
frame_shown() {
    for _ in 1 2 3 4 5; do
        /usr/bin/import -window root -depth 8 "rgb:$work/screen.rgb"
        result=$(wine "$frame_match" "$screen_width" "$screen_height" "Z:$work/screen.rgb" "$2" </dev/null |
            tr -d '\r')
        if [[ $result == frame* ]]; then
            echo "${result#frame }"
            return 0
        fi
        kill -CONT "$1"
        sleep 0.05
        kill -STOP "$1"
    done
    return 1
}

now() {
    date +%s.%N
}

for scr in "$@"; do
    wine "$scr" /s </dev/null >/dev/null 2>&1 &
    saver=$!
    if ! wait_for_saver_window 150; then
        echo "saver-cpu: $(basename "$scr"): the saver window did not appear" >&2
        kill "$saver" 2>/dev/null || true
        exit 1
    fi
    sleep 2
    launched=$(now)
    kill -STOP "$saver"
    start_ticks=$(cpu_ticks "$saver")
    # No timer ticks faster than every 2 ms: a bound for the frame search.
    start_frame=$(frame_shown "$saver" 2000000) || start_frame=
    start_time=$(now)
    kill -CONT "$saver"
    sleep "$seconds"
    kill -STOP "$saver"
    end_time=$(now)
    end_ticks=$(cpu_ticks "$saver")
    bound=$(awk -v a="$launched" -v b="$end_time" 'BEGIN { printf "%d", (b - a) * 500 + 100 }')
    end_frame=$(frame_shown "$saver" "$bound") || end_frame=
    kill -CONT "$saver"
    xdotool key space
    wait "$saver" || true
    frames=-1
    if [ -n "$start_frame" ] && [ -n "$end_frame" ]; then
        frames=$((end_frame - start_frame))
    fi
    awk -v name="$(basename "$scr")" -v screen="$screen" -v t0="$start_ticks" -v t1="$end_ticks" \
        -v w0="$start_time" -v w1="$end_time" -v hz="$ticks" -v frames="$frames" \
        'BEGIN {
            wall = w1 - w0; cpu = (t1 - t0) / hz
            printf "%-22s %s: %.3f CPU seconds per second over %.1f s", name, screen, cpu / wall, wall
            if (frames >= 0) printf ", %.1f frames per second, %.2f ms of CPU per frame", frames / wall, 1000 * cpu / frames
            else printf ", frames not counted (no capture matched a frame)"
            printf "\n"
        }'
done
