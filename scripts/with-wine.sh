#!/usr/bin/env bash
# Runs a command with a Wine prefix and a headless X server of its own:
#   scripts/with-wine.sh PREFIX_DIR COMMAND...
#   QUILLMOOR_WINE=10 scripts/with-wine.sh PREFIX_DIR COMMAND...  (Wine 10)
# The prefix is made anew (32-bit unless QUILLMOOR_WINEARCH=win64 asks for a
# 64-bit one; no add-on installers), the X server is an
# Xvfb on a free display, and both are stopped afterwards: only the wineserver
# of this prefix and the Xvfb started here, never anyone else's. It ends with
# the command's status; sent SIGTERM, SIGINT or SIGHUP, with 128 + the
# signal's number, once it has passed the signal on to the command and every
# process under it and the command has ended.
# QUILLMOOR_X_ANSWER_TRIES (default 100, 0.1 s apart) is how often the X
# server is asked whether it answers before the wrapper gives up on it.
set -euo pipefail

prefix_dir=$1
shift

export WINEPREFIX
WINEPREFIX=$(realpath -m "$prefix_dir")
export WINEARCH=${QUILLMOOR_WINEARCH:-win32}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
export QUILLMOOR_SCREEN=${QUILLMOOR_SCREEN:-1024x768x24}
# QUILLMOOR_WINE=8 (the default) or 10 chooses the Wine.
source "$(dirname "$0")/choose-wine.sh"
choose_wine

xvfb_pid=
# shellcheck disable=SC2317 # run by the traps below
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT
# Sent SIGTERM, SIGINT or SIGHUP (a job stopped, a Ctrl-C), the wrapper ends
# its command first, if it runs one yet (see below), then stops the Wine and X
# servers, and ends with 128 + the signal's number.
command_started=no
command_pid=
signalled=
# shellcheck disable=SC2317 # run by the traps below
stop_for() {  # stop_for SIGNAL
    signalled=$1
    if [ "$command_started" = no ]; then
        exit $((128 + $(kill -l "$1")))
    fi
    pass_on_signal
}
# The processes under PID: its children, theirs, and so on.
# shellcheck disable=SC2317
descendants() {  # descendants PID
    local child
    for child in $(pgrep -P "$1"); do
        echo "$child"
        descendants "$child"
    done
}
# The signal goes to the command and to every process under it, all found
# before any is sent it, so that none is handed on to init unseen. (ctest,
# sent a signal, leaves its tests running.)
# shellcheck disable=SC2317
pass_on_signal() {
    local pids
    [ -n "$command_pid" ] || return 0
    mapfile -t pids < <(descendants "$command_pid")
    kill -s "$signalled" "$command_pid" "${pids[@]}" 2>/dev/null || true
}
for signal in TERM INT HUP; do
    # shellcheck disable=SC2064 # the signal's name is fixed here
    trap "stop_for $signal" "$signal"
done

# Stops before anything runs: a command without its X server would see no
# display at all, and whatever it needs none for would still pass.
no_display() {
    echo "with-wine.sh: $*" >&2
    if [ -s "$xvfb_log" ]; then
        sed 's/^/  Xvfb: /' "$xvfb_log" >&2
    fi
    rm -f "$display_file" "$xvfb_log"
    exit 1
}

source "$(dirname "$0")/x-display.sh"
display_file=$(mktemp)
xvfb_log=$(mktemp)
Xvfb -displayfd 3 -screen 0 "$QUILLMOOR_SCREEN" -nolisten tcp -noreset 3>"$display_file" >"$xvfb_log" 2>&1 &
xvfb_pid=$!
display=$(reported_display "$display_file" "$xvfb_pid")
if [ -z "$display" ] && ! kill -0 "$xvfb_pid" 2>/dev/null; then
    no_display "the X server (Xvfb) did not start: it ended without reporting a display"
elif [ -z "$display" ]; then
    no_display "the X server (Xvfb) did not start: it reported no display within 10 s"
fi
export DISPLAY=":$display"
answered=no
for _ in $(seq 1 "${QUILLMOOR_X_ANSWER_TRIES:-100}"); do
    if xdpyinfo >/dev/null 2>&1; then
        answered=yes
        break
    fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if [ "$answered" != yes ]; then
    no_display "the X server (Xvfb) on display $DISPLAY does not answer"
fi
rm -f "$display_file" "$xvfb_log"

rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
wineboot -i >/dev/null 2>&1
wineserver -w
# Keep one wineserver up for the whole run instead of one per test process,
# and start its background programs here: started by a test, they would
# inherit that test's output pipe and keep it open after the test ends.
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
# No window manager runs on this X server. Under Wine 8 a window Wine thinks
# managed, as every full-screen window is, would wait for one at each change
# of state (about two seconds when the window goes), so Wine manages none
# itself. Wine 10 keeps its default: there a full-screen window it does not
# manage stays black and gets no keys.
if [ "$QUILLMOOR_WINE" = 8 ]; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 || true
fi

# The command runs in the background, so that the wrapper can take a signal
# while it runs; it stays in the wrapper's process group, where a terminal's
# Ctrl-C reaches it as before. Started with &, it would ignore SIGINT and
# SIGQUIT, and keep its standard input only when given it.
command_started=yes
(trap - INT QUIT; exec "$@") <&0 &
command_pid=$!
# A signal that came while the command was being started.
[ -z "$signalled" ] || pass_on_signal
status=0
wait "$command_pid" || status=$?
# A signal wakes the wait before the command has ended.
while [ -n "$signalled" ] && kill -0 "$command_pid" 2>/dev/null; do
    wait "$command_pid" || true
done
if [ -n "$signalled" ]; then
    exit $((128 + $(kill -l "$signalled")))
fi
exit "$status"
