#!/usr/bin/env bash
# The full-screen frame on a screen of each format, on an X screen and in a
# prefix of its own: the shipped saver must show, pixel for pixel, what the
# build that keeps the 8-bit section on every screen shows there.
#   screens_test.sh SCR FIXTURE_DIR DEPTH INDEXED_SCR
# DEPTH is the X screen's depth, a row of the table below. INDEXED_SCR,
# started first, teaches frame_match the colour each palette index shows as
# on this screen: two stills of it, each an engine frame that shows every
# index in one colour, the ramp's, exactly on 24 bits and to the screen's
# precision on 15 and 16. Then the shipped saver's stills must be engine
# frames through those same colours, value for value. So a section whose
# masks are in the wrong order, or whose colours are one index off, shows
# other values and fails, on any screen.
# On 8 bits (a palette screen) neither Wine here shows the saver's palette:
# the X server's colour map is not the ramp's, and Wine 8 shows the frame in
# two colours, Wine 10 in eight unrelated ones. What can be judged there is
# judged: the window, a picture that moves and is an engine frame with each
# index in one colour, and the shipped saver showing the same colours as the
# 8-bit build. The palette itself is for the in-process tests.
# The prefix is the run's own with "screen" and the depth added (the
# in-process format rows have "depth" and the depth), so that runs side by
# side, each in a prefix of its own, never share one.
set -u -o pipefail

Screen=640x480

# depth | Windows' bits a pixel and RC_PALETTE | how far, in each of red,
# green and blue, the 8-bit build's colours may be from the ramp ("-": not
# judged)
Screens=(
    "8|8 1|-"
    "15|16 0|8"
    "16|16 0|8"
    "24|32 0|0"
)

if [ "${QUILLMOOR_IN_SCREEN_ROW:-}" != yes ]; then
    for row in "${Screens[@]}"; do
        if [ "${row%%|*}" = "$3" ]; then
            export QUILLMOOR_IN_SCREEN_ROW=yes QUILLMOOR_SCREEN=${Screen}x$3
            exec bash "$(dirname "$0")/../../../scripts/with-wine.sh" \
                "${WINEPREFIX:?run under scripts/with-wine.sh}_screen$3" bash "$0" "$@"
        fi
    done
    echo "screens_test.sh: no screen of depth '$3'" >&2
    exit 2
fi

source "$(dirname "$0")/e2e_lib.sh" "$1" "$2"
Depth=$3
Indexed=$4
for row in "${Screens[@]}"; do
    IFS='|' read -r depth format tolerance <<<"$row"
    [ "$depth" != "$Depth" ] || break
done

# Without these the row would pass on any screen.
depth_seen=$(x_screen_depth)
format_seen=$(screen_format)
expect_eq "the X screen's depth" "$Depth" "$depth_seen"
expect_eq "the screen's bits a pixel and palette as Windows reports them" "$format" "$format_seen"
[ "$depth_seen|$format_seen" = "$Depth|$format" ] || finish

# The saver SCR full screen, with the pointer at rest; two stills judged with
# frame_match OPTIONS; a key ends it with 0.
judge_stills() {  # judge_stills WHAT SCR OPTIONS...
    local what=$1 scr=$2 started saver
    shift 2
    rest_pointer 300 200 || return 1
    started=$(now_ms)
    start_bg "$Work/$what.log" wine "$scr" /s
    saver=$LastPid
    if expect_full_screen_window "$what" "$saver"; then
        expect_engine_frames "$started" "$@"
    fi
    end_with_key "$saver"
    expect_eq "$what: exit code after a key press" 0 "$ExitStatus"
}

Map=$Work/colours.map
learning=(--learn "$(windows_path "$Map")")
[ "$tolerance" = - ] || learning+=(--near "$tolerance")
judge_stills "8-bit build" "$Indexed" "${learning[@]}"
if [ ! -s "$Map" ]; then
    fail "the 8-bit build's stills taught no colours"
    finish
fi
read -r indices colours <<<"$(colour_map_summary "$Map")"
echo "$Depth bits: the 8-bit build shows the $indices indices in $colours colours"
expect_eq "indices whose colour the 8-bit build's stills show" 256 "$indices"
[ "$colours" -ge 2 ] || fail "the 8-bit build shows every index in one colour"

judge_stills "shipped saver" "$Scr" --through "$(windows_path "$Map")"
finish
