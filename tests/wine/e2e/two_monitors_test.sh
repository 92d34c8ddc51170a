#!/usr/bin/env bash
# Two monitors of unequal sizes: the full-screen, second-start and preview
# drivers run as they stand on an X server of two monitors, with a prefix of
# its own. So the saver's window covers the virtual screen, the engine's
# frames at the virtual screen's size show on both monitors, a key ends it
# with 0, a second "/s" brings the first one forward and the preview is what
# it is on one monitor.
#   two_monitors_test.sh SCR FIXTURE_DIR LAYOUT
# The prefix is the run's own with the layout's name added, so that runs side
# by side, each in a prefix of its own, never share one.
# LAYOUT is a row of the table below. Xephyr joins its screens left to right
# with their tops in line, so a monitor above the primary one cannot be made
# here; tests/wine/virtual_screen_test.cpp has one in-process. Wine 10 does
# not show these monitors: from Debian 13's packages it cannot load Xinerama,
# and given the library it reports both monitors at the first one's place and
# size. So the rows are skipped there.
set -u -o pipefail

Skipped=77

# layout | monitor sizes, left to right | the primary, from 0 | the monitors
# as Windows must report them, primary first
Layouts=(
    "side_by_side|800x600 640x480|0|0 0 800 600;800 0 1440 480"
    "left_of_primary|800x600 640x480|1|0 0 640 480;-800 0 0 600"
)

if [ "${QUILLMOOR_IN_TWO_MONITORS:-}" != yes ]; then
    if [ "${QUILLMOOR_WINE:-8}" != 8 ]; then
        echo "Wine $QUILLMOOR_WINE does not take two monitors from Xinerama: this row needs Wine 8"
        exit "$Skipped"
    fi
    for row in "${Layouts[@]}"; do
        IFS='|' read -r name sizes primary _ <<<"$row"
        if [ "$name" = "$3" ]; then
            export QUILLMOOR_IN_TWO_MONITORS=yes
            exec bash "$(dirname "$0")/../../../scripts/with-wine.sh" \
                "${WINEPREFIX:?run under scripts/with-wine.sh}_$3" \
                bash "$(dirname "$0")/../../../scripts/with-displays.sh" \
                --monitors "$sizes" --primary "$primary" bash "$0" "$@"
        fi
    done
    echo "two_monitors_test.sh: no layout named '$3'" >&2
    exit 2
fi

source "$(dirname "$0")/e2e_lib.sh" "$1" "$2"

for row in "${Layouts[@]}"; do
    IFS='|' read -r name _ _ expected <<<"$row"
    [ "$name" != "$3" ] || break
done
# Without this the drivers below would pass on one monitor as well.
reported=$(monitors | paste -sd';')
if [ "$reported" != "$expected" ]; then
    fail "$3: Wine reports the monitors '$reported', not '$expected'"
    finish
fi
echo "$3: monitors $reported, virtual screen $(virtual_screen)"

for driver in full_screen_test.sh second_instance_test.sh preview_test.sh; do
    expect_driver_passes "$3" "$driver" "$Scr"
done
finish
