#!/usr/bin/env bash
# "/p HANDLE" with the handle of a host window: a child that fills the host's
# client area, that input does not close, that hands WM_CONTEXTMENU to its
# host, and that ends with 0 when the host destroys its window.
#   preview_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/e2e_lib.sh"

HostLog=$Work/host.log
start_with_commands host "$HostLog" wine "$Fixtures/preview_host.exe"
HostFd=$CommandFd
wait_until 20 file_has "$HostLog" '^host ' || { fail "the host window did not appear"; finish; }
read -r _ host _ clientWidth clientHeight _ physicalWidth physicalHeight \
    <<<"$(tr -d '\r' <"$HostLog" | grep '^host ')"
expect_eq "host client size" "201 151" "$clientWidth $clientHeight"

start_bg "$Work/preview.log" wine "$Scr" /p "$host"
preview=$LastPid
# In physical pixels, as the probe sees it: they are the host's own pixels
# unless a dpi setting scales the host.
expect_preview_window "preview" "$preview" "$host" "$physicalWidth" "$physicalHeight" || finish
child=$SaverWindow
lines=$(saver_windows Preview)

# Input over the preview, as a user in the display settings gives it, which
# the preview ignores. Real clicks and movement go to the window under the
# pointer, the preview; real keys would go to the focused host, so the host
# posts keys, buttons and a movement to the preview itself.
read -r left top _ _ <<<"$(window_corners "$lines" onscreen)"
# The host is told positions in its own pixels, which a dpi setting scales
# by 96/dpi; the click is put where that comes out whole.
dpi=$(system_dpi)
step=1
while [ $((step * 96 % dpi)) -ne 0 ]; do step=$((step + 1)); done
clickX=$(((left + 100 + step - 1) / step * step))
clickY=$(((top + 75 + step - 1) / step * step))
# shellcheck disable=SC2046 # two numbers
xdotool mousemove $(x_screen_point "$clickX" "$clickY") click 1 click 2 click 3
xdotool mousemove_relative 40 30
# The clicks reached the preview, not the host: the host saw no button of
# its own, and the context menu that the right button brings came to it
# through the preview, at the click's position.
clickPosition=$(((clickY * 96 / dpi << 16) | clickX * 96 / dpi))
wait_until 10 file_has "$HostLog" "^contextmenu $host $clickPosition\$" ||
    fail "the right click over the preview brought no context menu through it:" \
        "$(tr -d '\r' <"$HostLog" | grep '^contextmenu ' | tr '\n' ';')"
if file_has "$HostLog" '^hostinput '; then
    fail "input over the preview reached the host: $(tr -d '\r' <"$HostLog" | grep '^hostinput ' | tr '\n' ';')"
fi
echo input >&"$HostFd"
wait_until 10 file_has "$HostLog" '^input ' || fail "the host did not post input to the preview"
expect_eq "window the host posted input to" "input posted $child" "$(tr -d '\r' <"$HostLog" | grep '^input ')"
# The host posts a context menu with a marker last: it comes back only once
# the input posted before it has been through the preview's message loop.
wait_until 10 file_has "$HostLog" "^contextmenu $host 2112846524\$" ||
    fail "the input posted to the preview was never taken from its queue"
# A close that the input had posted would follow right behind the marker, so
# a message posted now comes back only once such a close has been taken.
expect_eq "a second marker posted to the preview" "posted 1" \
    "$(wine "$Fixtures/window_probe.exe" post "$child" 0x7b "$child" 2112846525 </dev/null | tr -d '\r')"
wait_until 10 file_has "$HostLog" "^contextmenu $host 2112846525\$" ||
    fail "a message posted after the input never came back through the preview"
expect_still_drawing "after input over the preview" "$preview" Preview

# The context menu belongs to the display settings: the preview passes it on
# with the host's own handle as wParam and the same position.
position=$(((23 << 16) | 17))
result=$(wine "$Fixtures/window_probe.exe" send "$child" 0x7b "$child" "$position" </dev/null | tr -d '\r')
expect_eq "answer to WM_CONTEXTMENU" "result 1" "$result"
wait_until 10 file_has "$HostLog" "^contextmenu $host $position\$" ||
    fail "WM_CONTEXTMENU did not reach the host with wParam $host and lParam $position:" \
        "$(tr -d '\r' <"$HostLog" | grep '^contextmenu ' | tr '\n' ';')"

echo destroy >&"$HostFd"
await_exit 20 "$preview"
expect_eq "exit code once the host is gone" 0 "$ExitStatus"
finish
