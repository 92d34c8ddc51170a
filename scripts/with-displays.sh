#!/usr/bin/env bash
# Inside scripts/with-wine.sh, runs a command on the displays it asks for:
#   scripts/with-displays.sh [--monitors "WxH WxH..."] [--primary N] [--dpi DPI] COMMAND...
#   --monitors  an X server of its own with one monitor of each size, side by
#               side from left to right: Xephyr, nested in the wrapper's Xvfb,
#               joins one screen per monitor with Xinerama, and Wine takes its
#               monitors from Xinerama (UseXRandR=N in HKCU\Software\Wine\X11
#               Driver). Xephyr lays its screens out in that order whatever
#               origins it is given, all with their top edges at 0.
#   --primary   which of those monitors, counted from 0, is the primary one
#               (PrimaryMonitor there). Windows puts the primary monitor's
#               top-left corner at (0, 0), so the monitors left of it have
#               negative coordinates.
#   --dpi       the dpi setting (LogPixels in HKCU\Control Panel\Desktop),
#               by which Wine 10 scales the programs that are not DPI aware.
# Wine reads these settings as its desktop process starts, so the prefix's
# wineserver is restarted once they are made: give it a prefix of its own. The Xephyr started here is
# stopped by its pid when the command ends. When it stops before it starts
# its command, it says on standard error which step failed and why, on lines
# that begin "with-displays.sh: error: stopped before the command".
set -euo pipefail

# shellcheck source=scripts/stopped-before-command.sh
source "$(dirname "$0")/stopped-before-command.sh"
# shellcheck source=scripts/started-pids.sh
source "$(dirname "$0")/started-pids.sh"

: "${WINEPREFIX:?run inside scripts/with-wine.sh}"
: "${DISPLAY:?run inside scripts/with-wine.sh}"

monitors=
primary=
dpi=
while [ $# -gt 0 ]; do
    case $1 in
    --monitors) monitors=$2 ;;
    --primary) primary=$2 ;;
    --dpi) dpi=$2 ;;
    *) break ;;
    esac
    shift 2
done
[ $# -gt 0 ] || { echo "with-displays.sh: no command given" >&2; exit 2; }

xephyr_pid=
wine_on_xephyr=no
# shellcheck disable=SC2317 # run by the trap below
cleanup() {
    if [ -n "$xephyr_pid" ]; then
        # Wine's processes go before their X server does.
        [ "$wine_on_xephyr" = no ] || wineserver -k >/dev/null 2>&1 || true
        signal_started TERM "$xephyr_pid"
        wait "$xephyr_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

reg_add() { wine reg add "$@" /f </dev/null >/dev/null 2>&1; }
source "$(dirname "$0")/x-display.sh"

if [ -n "$monitors" ]; then
    screens=()
    for size in $monitors; do
        screens+=(-screen "$size")
    done
    display_file=$(mktemp)
    xephyr_log=$(mktemp)
    Xephyr -displayfd 3 +xinerama "${screens[@]}" -nolisten tcp -noreset 3>"$display_file" \
        >"$xephyr_log" 2>&1 &
    xephyr_pid=$!
    remember_started "$xephyr_pid"
    display=$(reported_display "$display_file" "$xephyr_pid")
    if [ -z "$display" ]; then
        sed 's/^/  Xephyr: /' "$xephyr_log" >&2
        rm -f "$display_file" "$xephyr_log"
        stopped "the X server of $monitors (Xephyr)" "it did not start"
    fi
    rm -f "$display_file" "$xephyr_log"
    reg_add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /d N
    [ -z "$primary" ] || reg_add 'HKCU\Software\Wine\X11 Driver' /v PrimaryMonitor /d "$primary"
fi
[ -z "$dpi" ] || reg_add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi"

wineserver -k >/dev/null 2>&1 || true
wineserver -w
if [ -n "$xephyr_pid" ]; then
    export DISPLAY=":$display"
    wine_on_xephyr=yes
fi
# As scripts/with-wine.sh does: one wineserver for the whole run, and its
# background programs started before any test's.
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

command_started=yes
set +e
"$@"
status=$?
set -e
exit "$status"
