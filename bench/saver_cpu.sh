#!/usr/bin/env bash
# CPU seconds a running saver uses per second of full-screen run. Run inside
# scripts/with-wine.sh with the screen size wanted in QUILLMOOR_SCREEN:
#   bench/saver_cpu.sh SECONDS SCR...
# Each saver is started full screen, left to settle, then its process's user
# and system time is read from /proc before and after the measured interval.
set -euo pipefail
seconds=$1
shift
ticks=$(getconf CLK_TCK)
# shellcheck source=scripts/saver-window.sh
. "$(dirname "$0")/../scripts/saver-window.sh"

cpu_ticks() {
    # Fields 14 and 15 of /proc/PID/stat, counted after the command name,
    # which is in parentheses and may contain blanks.
    sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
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
    start_ticks=$(cpu_ticks "$saver")
    start_time=$(date +%s.%N)
    sleep "$seconds"
    end_ticks=$(cpu_ticks "$saver")
    end_time=$(date +%s.%N)
    xdotool key space
    wait "$saver" || true
    awk -v name="$(basename "$scr")" -v screen="${QUILLMOOR_SCREEN:-}" -v t0="$start_ticks" -v t1="$end_ticks" \
        -v w0="$start_time" -v w1="$end_time" -v hz="$ticks" \
        'BEGIN { printf "%-22s %s: %.3f CPU seconds per second over %.1f s\n", name, screen, (t1 - t0) / hz / (w1 - w0), w1 - w0 }'
done
