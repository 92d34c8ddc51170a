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
read -r _ host _ clientWidth clientHeight <<<"$(tr -d '\r' <"$HostLog" | grep '^host ')"
expect_eq "host client size" "201 151" "$clientWidth $clientHeight"

start_bg "$Work/preview.log" wine "$Scr" /p "$host"
preview=$LastPid
wait_until 20 has_saver_window Preview || { fail "no preview window appeared"; finish; }
lines=$(saver_windows Preview)
expect_eq "preview windows" 1 "$(grep -c . <<<"$lines")"
child=$(window_field "$lines" window)
expect_eq "parent" "$host" "$(window_field "$lines" parent)"
expect_eq "style (WS_CHILD|WS_VISIBLE|WS_CLIPCHILDREN)" 0x52000000 "$(window_field "$lines" style)"
expect_eq "extended style" 0x00000000 "$(window_field "$lines" exstyle)"
expect_eq "rectangle in the host's client area" "0 0 $clientWidth $clientHeight" "$(window_rect "$lines")"

# Keys and clicks over the preview, as a user in the display settings would.
hostX=$(xdotool search --name '^Preview host$' getwindowgeometry --shell | awk -F= '$1 == "X" {print $2}')
hostY=$(xdotool search --name '^Preview host$' getwindowgeometry --shell | awk -F= '$1 == "Y" {print $2}')
xdotool mousemove $((hostX + 100)) $((hostY + 75)) click 1 click 3 key a key space
xdotool mousemove_relative 40 30
sleep 1.5
is_running "$preview" || fail "input over the preview ended it"
has_saver_window Preview || fail "input over the preview destroyed its window"

# The context menu belongs to the display settings: the preview passes it on
# with the host's own handle as wParam and the same position.
position=$(((23 << 16) | 17))
result=$(wine "$Fixtures/window_probe.exe" send "$child" 0x7b "$child" "$position" </dev/null | tr -d '\r')
expect_eq "answer to WM_CONTEXTMENU" "result 1" "$result"
# (The right click above may already have brought one, at the cursor.)
wait_until 10 file_has "$HostLog" "^contextmenu $host $position\$" ||
    fail "WM_CONTEXTMENU did not reach the host with wParam $host and lParam $position:" \
        "$(tr -d '\r' <"$HostLog" | grep '^contextmenu ' | tr '\n' ';')"

echo destroy >&"$HostFd"
await_exit 20 "$preview"
expect_eq "exit code once the host is gone" 0 "$ExitStatus"
finish
