#!/usr/bin/env bash
# What the saver leaves on the screen outside its own windows: nothing. The
# screen's top and left bands, which hold its top-left corner and lie outside
# the preview's host, read the same before the saver, while a preview draws,
# after it, and after a full-screen run. On a 16-bit screen, where the saver
# asks a pixel which of the two 16-bit formats the screen has, so that a
# probe of another program's pixels would show here too.
#   outside_pixels_test.sh SCR FIXTURE_DIR
# The prefix is the run's own with "outside" added, on an X server of its own.
set -u -o pipefail

Screen=640x480x16
if [ "${QUILLMOOR_IN_OUTSIDE_ROW:-}" != yes ]; then
    export QUILLMOOR_IN_OUTSIDE_ROW=yes QUILLMOOR_SCREEN=$Screen
    exec bash "$(dirname "$0")/../../../scripts/with-wine.sh" \
        "${WINEPREFIX:?run under scripts/with-wine.sh}_outside" bash "$0" "$@"
fi

source "$(dirname "$0")/e2e_lib.sh" "$1" "$2"

# The preview host's window starts at 100, 100 (tests/fixtures/preview_host.cpp):
# both bands lie outside it, and outside every window of the saver's but
# the full-screen one.
Band=96
IFS=x read -r ScreenWidth ScreenHeight _ <<<"$Screen"
Bands=("${ScreenWidth}x$Band+0+0" "${Band}x$ScreenHeight+0+0")

read_bands() {  # read_bands NAME: the bands into $Work/NAME.K.rgb
    local k
    for k in "${!Bands[@]}"; do
        /usr/bin/import -window root -crop "${Bands[k]}" -depth 8 "rgb:$Work/$1.$k.rgb" || return 1
    done
}
# The bands now are as they were before the saver started; a band that is not
# is named with its first changed pixel, in the screen's coordinates.
expect_bands_unchanged() {  # expect_bands_unchanged WHAT
    local k offset width pixel
    checked
    read_bands now || { fail "$1: the screen could not be read"; return 1; }
    for k in "${!Bands[@]}"; do
        offset=$(cmp "$Work/before.$k.rgb" "$Work/now.$k.rgb" 2>/dev/null | awk '{ print $5 + 0 }' || true)
        [ -n "$offset" ] || continue
        width=${Bands[k]%%x*}
        pixel=$(((offset - 1) / 3))
        fail "$1: the pixel at $((pixel % width)), $((pixel / width)), outside the saver's windows, changed"
        return 1
    done
}

expect_eq "the X screen's depth" 16 "$(x_screen_depth)"
rest_pointer 400 300 || true
read_bands before || { fail "the screen could not be read"; finish; }

HostLog=$Work/host.log
start_with_commands host "$HostLog" wine "$Fixtures/preview_host.exe"
HostFd=$CommandFd
wait_until 20 file_has "$HostLog" '^host ' || { fail "the host window did not appear"; finish; }
read -r _ host _ <<<"$(tr -d '\r' <"$HostLog" | grep '^host ')"
expect_bands_unchanged "with the host up, before the preview"
start_bg "$Work/preview.log" wine "$Scr" /p "$host"
preview=$LastPid
if expect_preview_window "preview" "$preview" "$host" 201 151; then
    # The saver chose its format before the first still, and goes on drawing.
    for still in 1 2 3; do
        sleep 0.3
        expect_bands_unchanged "during the preview, still $still"
    done
    expect_still_drawing "the preview" "$preview" Preview
fi
echo destroy >&"$HostFd"
await_exit 20 "$preview"
expect_eq "the preview's exit code once the host is gone" 0 "$ExitStatus"
expect_bands_unchanged "after the preview"

start_bg "$Work/saver.log" wine "$Scr" /s
saver=$LastPid
# Its frames on this screen are judged in screens_test.sh; here it is seen
# drawing before it ends.
if expect_full_screen_window "/s" "$saver"; then
    expect_still_drawing "the full-screen saver" "$saver" "Screen Saver"
fi
end_with_key "$saver"
expect_eq "the full-screen saver's exit code after a key press" 0 "$ExitStatus"
expect_bands_unchanged "after the full-screen saver"
finish
