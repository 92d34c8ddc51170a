#!/usr/bin/env bash
# A high dpi setting, under Wine 10, which scales the programs that are not
# DPI aware as Windows does: the full-screen and preview drivers run as they
# stand at that setting, on an X screen and in a prefix of their own. The
# saver's manifest makes it DPI aware per monitor, so its window covers the
# physical screen, the engine's frames show at the physical size, a key ends
# it with 0, and the preview fills its host's client area in physical pixels.
#   high_dpi_test.sh SCR FIXTURE_DIR DPI [SCR_WITHOUT_MANIFEST]
# The prefix is the run's own with the setting added, so that runs side by
# side, each in a prefix of its own, never share one.
# With a copy of the saver whose manifest the loader cannot find, the row
# also shows that the manifest is what makes the drivers pass: the copy is
# scaled, so its window is larger than the screen by the setting's factor and
# the screen does not show its frames pixel for pixel. Wine 8 treats every
# program as DPI aware, so there the row is skipped.
set -u -o pipefail

Skipped=77
Screen=1280x960

if [ "${QUILLMOOR_IN_HIGH_DPI:-}" != yes ]; then
    if [ "${QUILLMOOR_WINE:-8}" != 10 ]; then
        echo "Wine ${QUILLMOOR_WINE:-8} scales no program by the dpi setting: this row needs Wine 10"
        exit "$Skipped"
    fi
    export QUILLMOOR_IN_HIGH_DPI=yes QUILLMOOR_SCREEN=${Screen}x24
    exec bash "$(dirname "$0")/../../../scripts/with-wine.sh" "${WINEPREFIX:?run under scripts/with-wine.sh}_dpi$3" \
        bash "$(dirname "$0")/../../../scripts/with-displays.sh" --dpi "$3" bash "$0" "$@"
fi

source "$(dirname "$0")/e2e_lib.sh" "$1" "$2"
Dpi=$3
Copy=${4:-}

# Without this the drivers below would pass at 96 dpi as well.
reported=$(system_dpi)
if [ "$reported" != "$Dpi" ]; then
    fail "Wine reports $reported dpi, not $Dpi"
    finish
fi

for driver in full_screen_test.sh preview_test.sh; do
    expect_driver_passes "$Dpi dpi" "$driver" "$Scr"
done

if [ -n "$Copy" ]; then
    read -r width height <<<"${Screen/x/ }"
    scaled="0 0 $((width * Dpi / 96)) $((height * Dpi / 96))"
    if run_driver full_screen_test.sh "$Copy"; then
        fail "$Dpi dpi: the copy without a manifest passed the full-screen driver: it was not scaled"
    else
        sed "s/^/  /" "$DriverLog"
        grep -qF "rectangle (the virtual screen): expected '0 0 $width $height', got '$scaled'" "$DriverLog" ||
            fail "$Dpi dpi: the copy without a manifest did not cover $scaled, the screen scaled by $Dpi/96"
        grep -qF "fewer than two stills showed a frame of the engine" "$DriverLog" ||
            fail "$Dpi dpi: the screen showed the frames of the copy without a manifest pixel for pixel"
        # Those two and nothing else: the driver ran to its end, and the copy
        # still ended with 0 on a key.
        [ "$(tail -n 1 "$DriverLog")" = "2 failure(s)" ] ||
            fail "$Dpi dpi: the copy without a manifest failed more than its rectangle and its frames, or stopped early"
        echo "$Dpi dpi: the copy without a manifest is scaled, as it must be"
    fi
fi
finish
