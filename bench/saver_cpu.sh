#!/usr/bin/env bash
# What the running saver costs: CPU seconds per second of full-screen run, the
# frames per second it shows and the CPU per frame, for each saver given, on
# each screen and under each Wine, side by side in one run:
#   bench/saver_cpu.sh SECONDS FRAME_MATCH_EXE SCR...
# QUILLMOOR_SAVER_SCREENS (default: 1920x1080x24 3840x2160x24 1920x1080x16
# 1920x1080x15) are the screens, WIDTHxHEIGHTxDEPTH; QUILLMOOR_SAVER_WINES
# (default: 8 10) the Wines; QUILLMOOR_SAVER_ROUNDS (default 1) how often
# each saver runs on each screen, the savers in turn, and each keeps its
# round of least CPU per frame. Every screen has an X server and a prefix of
# its own (scripts/with-wine.sh). The ratios compare the first saver with
# each of the others.
# Each saver is started full screen and left to settle. At both ends of the
# measured interval its process is stopped, its user and system time read from
# /proc and the screen captured; FRAME_MATCH_EXE (the engine's own frames)
# tells which frame the screen shows, in the ramp's colours as the screen's
# format keeps them. The interval is counted from the first resume to the
# second stop, so the stopped time counts neither way; over the same interval
# damage_frames.py counts the full frames that reach the X server. The
# saver's own CPU is what the goals count; "whole" adds what every other
# process of the run took meanwhile: the X server that receives each frame,
# the wineserver and Wine's own programs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/saver-window.sh
. "$here/../scripts/saver-window.sh"

cpu_ticks() {
    # Fields 14 and 15 of /proc/PID/stat, counted after the command name,
    # which is in parentheses and may contain blanks.
    { sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null || true; } | awk '{ t += $12 + $13 } END { print t + 0 }'
}

# The CPU ticks of every process of this run but this script: the X server
# and all that Wine runs in this prefix carry its WINEPREFIX.
run_ticks() {
    local total=0 pid
    for pid in $(pgrep -u "$(id -u)" || true); do
        [ "$pid" != $$ ] || continue
        if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            total=$((total + $(cpu_ticks "$pid")))
        fi
    done
    echo "$total"
}

now() {
    date +%s.%N
}

# One screen, inside scripts/with-wine.sh: each saver in turn, ROUNDS times;
# prints one line "result NAME CPU_PER_SECOND FPS CPU_MS_PER_FRAME
# WHOLE_MS_PER_FRAME" per run, and what it saw on standard error.
measure_screen() {  # measure_screen SECONDS FRAME_MATCH_EXE ROUNDS SCR...
    local seconds=$1 frame_match=$2 rounds=$3
    shift 3
    local ticks screen width rest height work
    ticks=$(getconf CLK_TCK)
    screen=$QUILLMOOR_SCREEN
    width=${screen%%x*}
    rest=${screen#*x}
    height=${rest%%x*}
    work=$(mktemp -d)
    # shellcheck disable=SC2064 # the folder is fixed here
    trap "rm -rf '$work'" EXIT

    # frame_shown PID MAX_FRAMES: with PID stopped, the number of the frame
    # on the screen. A frame can be caught half sent to the X server; then
    # the process runs on a moment and the capture is taken again.
    frame_shown() {
        local result
        for _ in 1 2 3 4 5; do
            /usr/bin/import -window root -depth 8 "rgb:$work/screen.rgb"
            rm -f "$work/colours.map"
            # A screen of 15 or 16 bits keeps 5 or 6 bits of each channel.
            result=$(wine "$frame_match" --learn "Z:$work/colours.map" --near 8 "$width" "$height" \
                "Z:$work/screen.rgb" "$2" </dev/null | tr -d '\r' || true)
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

    local round scr name saver launched start_ticks start_run start_frame start_time end_time end_ticks end_run
    local bound end_frame frames reached
    for round in $(seq 1 "$rounds"); do
        for scr in "$@"; do
            name=$(basename "$scr")
            wine "$scr" /s </dev/null >/dev/null 2>&1 &
            if ! wait_for_saver_window 150; then
                echo "saver-cpu: $name: the saver window did not appear" >&2
                kill "$!" 2>/dev/null || true
                return 1
            fi
            # The Windows process itself: under Wine 10 the pid of the wine
            # command is a wrapper's.
            saver=$(prefix_pids "$name" | sed -n 1p)
            sleep 2
            launched=$(now)
            kill -STOP "$saver"
            start_ticks=$(cpu_ticks "$saver")
            # No timer ticks faster than every 2 ms: a bound for the frame search.
            start_frame=$(frame_shown "$saver" 2000000) || start_frame=
            start_run=$(run_ticks)
            start_time=$(now)
            kill -CONT "$saver"
            # Meanwhile, the frames that reach the X server: what Wine drops
            # or coalesces is not counted.
            # (Without the prefix in its environment, its own CPU is not
            # counted among the run's.)
            reached=$(env -u WINEPREFIX python3 "$here/damage_frames.py" "$seconds" |
                sed -n 's/^full frames per second \([0-9.]*\) .*/\1/p')
            kill -STOP "$saver"
            end_time=$(now)
            end_run=$(run_ticks)
            end_ticks=$(cpu_ticks "$saver")
            bound=$(awk -v a="$launched" -v b="$end_time" 'BEGIN { printf "%d", (b - a) * 500 + 100 }')
            end_frame=$(frame_shown "$saver" "$bound") || end_frame=
            kill -CONT "$saver"
            xdotool key space
            wait || true
            frames=-1
            if [ -n "$start_frame" ] && [ -n "$end_frame" ]; then
                frames=$((end_frame - start_frame))
            fi
            awk -v name="$name" -v screen="$screen" -v t0="$start_ticks" -v t1="$end_ticks" \
                -v r0="$start_run" -v r1="$end_run" -v w0="$start_time" -v w1="$end_time" -v hz="$ticks" \
                -v frames="$frames" -v wine="$QUILLMOOR_WINE" -v reached="${reached:--}" \
                'BEGIN {
                    wall = w1 - w0; cpu = (t1 - t0) / hz; whole = (r1 - r0) / hz
                    printf "Wine %s, %s, %s: %.3f CPU seconds per second over %.1f s", wine, screen, name,
                        cpu / wall, wall > "/dev/stderr"
                    if (frames > 0) {
                        printf ", %.1f frames per second, %.2f ms of CPU per frame (%.2f ms whole), %s full frames a second reached the X server\n",
                            frames / wall, 1000 * cpu / frames, 1000 * whole / frames, reached > "/dev/stderr"
                        printf "result %s %.3f %.1f %.2f %.2f %s\n", name, cpu / wall, frames / wall,
                            1000 * cpu / frames, 1000 * whole / frames, reached
                    } else {
                        printf ", frames not counted (no capture matched a frame)\n" > "/dev/stderr"
                        printf "result %s %.3f - - - %s\n", name, cpu / wall, reached
                    }
                }'
        done
    done
}

if [ "${1:-}" = --screen ]; then
    shift
    measure_screen "$@"
    exit
fi

seconds=$1
frame_match=$2
shift 2
screens=${QUILLMOOR_SAVER_SCREENS:-1920x1080x24 3840x2160x24 1920x1080x16 1920x1080x15}
wines=${QUILLMOOR_SAVER_WINES:-8 10}
rounds=${QUILLMOOR_SAVER_ROUNDS:-1}
prefixes=$(mktemp -d)
results=$prefixes/results
trap 'rm -rf "$prefixes"' EXIT

echo "machine: $(nproc) processors, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | sed -n 1p)"
for wine in $wines; do
    for screen in $screens; do
        echo "load average before Wine $wine at $screen: $(cut -d' ' -f1-3 /proc/loadavg)"
        QUILLMOOR_WINE=$wine QUILLMOOR_SCREEN=$screen "$here/../scripts/with-wine.sh" "$prefixes/wine$wine" \
            bash "$here/saver_cpu.sh" --screen "$seconds" "$frame_match" "$rounds" "$@" |
            sed "s/^result /$wine $screen /" >>"$results"
    done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

# Each saver's round of least CPU per frame; a run whose frames were not
# counted is kept only when no round of it counted any.
awk -v first="$(basename "$1")" '
    {
        key = $1 SUBSEP $2 SUBSEP $3
        if (!(key in cpu) || ($6 != "-" && (best[key] == "-" || $6 + 0 < best[key] + 0))) {
            cpu[key] = $4; fps[key] = $5; best[key] = $6; whole[key] = $7; reached[key] = $8
        }
        if (!(($1, $2) in shown)) { shown[$1, $2] = 1; order[++screens] = $1 SUBSEP $2 }
        if (!($3 in named)) { named[$3] = 1; savers[++count] = $3 }
    }
    function ratio(a, b) { return (a == "-" || b == "-" || b + 0 == 0) ? "-" : sprintf("%.2f", a / b) }
    END {
        printf "\n| Wine | screen | saver | CPU seconds per second | frames per second | CPU per frame | whole, per frame | full frames reaching X a second |\n"
        printf "|---|---|---|---|---|---|---|---|\n"
        for (s = 1; s <= screens; ++s) {
            split(order[s], ws, SUBSEP)
            for (k = 1; k <= count; ++k) {
                key = order[s] SUBSEP savers[k]
                if (!(key in cpu)) continue
                printf "| %s | %s | %s | %s | %s | %s ms | %s ms | %s |\n", ws[1], ws[2], savers[k], cpu[key], fps[key],
                    best[key], whole[key], reached[key]
            }
        }
        printf "\n| Wine | screen | ratio | CPU per frame | whole, per frame | frames per second |\n"
        printf "|---|---|---|---|---|---|\n"
        for (s = 1; s <= screens; ++s) {
            split(order[s], ws, SUBSEP)
            a = order[s] SUBSEP first
            for (k = 1; k <= count; ++k) {
                if (savers[k] == first) continue
                b = order[s] SUBSEP savers[k]
                if (!(a in cpu) || !(b in cpu)) continue
                printf "| %s | %s | %s / %s | %s | %s | %s |\n", ws[1], ws[2], first, savers[k],
                    ratio(best[a], best[b]), ratio(whole[a], whole[b]), ratio(fps[a], fps[b])
            }
        }
    }' "$results"
