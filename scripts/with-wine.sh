#!/usr/bin/env bash
# Runs a command with a Wine prefix and a headless X server of its own:
#   scripts/with-wine.sh PREFIX_DIR COMMAND...
#   QUILLMOOR_WINE=10 scripts/with-wine.sh PREFIX_DIR COMMAND...  (Wine 10)
# The prefix is made anew (32-bit unless QUILLMOOR_WINEARCH=win64 asks for a
# 64-bit one; no add-on installers), and removed at the end when the command
# ended with 0, kept for a look when it did not, until the next run of it; a
# run of a prefix that another run uses stops at once. The X server is an
# Xvfb on a free display, and both are stopped afterwards: only the wineserver
# of this prefix and the Xvfb started here, never anyone else's. It ends with
# the command's status; sent SIGTERM, SIGINT or SIGHUP, with 128 + the
# signal's number, once it has passed the signal on to the command and every
# process under it and the command has ended.
# Killed with SIGKILL (ctest's timeout), it cleans up nothing itself: a
# watchdog started first (scripts/end-run.sh) then ends every process of the
# run, by process id. When it stops before it starts its command, it says on
# standard error which step failed and why, on lines that begin
# "with-wine.sh: error: stopped before the command".
# QUILLMOOR_X_ANSWER_TRIES (default 100, 0.1 s apart) is how often the X
# server is asked whether it answers before the wrapper gives up on it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=scripts/stopped-before-command.sh
source "$here/stopped-before-command.sh"
# The watchdog and the X server are ended by pid while their pids still name
# them.
# shellcheck source=scripts/started-pids.sh
source "$here/started-pids.sh"

prefix_dir=$1
shift

export WINEPREFIX
WINEPREFIX=$(realpath -m "$prefix_dir")
export WINEARCH=${QUILLMOOR_WINEARCH:-win32}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
export QUILLMOOR_SCREEN=${QUILLMOOR_SCREEN:-1024x768x24}
# One run to a prefix. The wrapper makes its prefix anew as it starts and
# ends every process that names it as it ends: a second run of the same
# prefix, a test run by hand beside a whole run, would pull the prefix out
# from under the first and end the first's processes. So a run holds the
# lock beside its prefix, it and every process it starts (they inherit it),
# until the last of them has ended; a second run stops here, before its
# watchdog and its clean-up, which would end the first run's processes.
mkdir -p "$(dirname "$WINEPREFIX")"
exec {prefix_lock}>"$WINEPREFIX.lock"
flock -n "$prefix_lock" ||
    stopped "the prefix's lock" "another run uses the prefix $WINEPREFIX (it holds $WINEPREFIX.lock); give this command a prefix of its own"
# QUILLMOOR_WINE=8 (the default) or 10 chooses the Wine.
source "$here/choose-wine.sh"
choose_wine

# The watchdog: it outlives a wrapper killed with SIGKILL and then ends the
# run. ctest kills a test past its time with every process it finds under it,
# so the watchdog is started from a subshell that ends at once, and is under
# no one's; the processes that slip out from under the wrapper as it did
# (Wine's server, which makes itself a daemon) are what it is for. It shares
# no output pipe with ctest, which would wait for it.
watchdog_pid=$( (env -u WINEPREFIX "$here/end-run.sh" "$WINEPREFIX" --after $$ </dev/null >/dev/null 2>&1 &
    echo $!) )
remember_started "$watchdog_pid"
xvfb_pid=
# shellcheck disable=SC2317 # run by the traps below
cleanup() {
    signal_started TERM "$watchdog_pid"
    # Wine's servers and whatever a test killed on its timeout left running
    # under the command; then the X server, which they may have used.
    env -u WINEPREFIX "$here/end-run.sh" "$WINEPREFIX" --now $$ ${xvfb_pid:+"$xvfb_pid"} </dev/null >&2 || true
    if [ -n "$xvfb_pid" ]; then
        signal_started TERM "$xvfb_pid"
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    # A prefix is several hundred megabytes, and a run of the tests makes a
    # dozen: the prefix of a command that passed goes, and one that failed
    # stays for the diagnosis (the next run makes it anew either way).
    [ "$keep_prefix" = yes ] || rm -rf "$WINEPREFIX"
}
keep_prefix=yes
trap cleanup EXIT
# Sent SIGTERM, SIGINT or SIGHUP (a job stopped, a Ctrl-C), the wrapper ends
# its command first, if it runs one yet (see below), then stops the Wine and X
# servers, and ends with 128 + the signal's number.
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
signalled_pids=()
pass_on_signal() {
    local pids
    [ -n "$command_pid" ] || return 0
    mapfile -t pids < <(descendants "$command_pid")
    signalled_pids+=("${pids[@]}")
    kill -s "$signalled" "$command_pid" "${pids[@]}" 2>/dev/null || true
}
# A process signalled that has not ended yet (a zombie has ended). Its pid
# names the same process while its environment still names this prefix.
# shellcheck disable=SC2317
still_runs() {  # still_runs PID
    local state
    state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1) || return 1
    [ -n "$state" ] && [ "$state" != Z ] && grep -qszxF "WINEPREFIX=$WINEPREFIX" "/proc/$1/environ"
}
for signal in TERM INT HUP; do
    # shellcheck disable=SC2064 # the signal's name is fixed here
    trap "stop_for $signal" "$signal"
done

# Stops before anything runs: a command without its X server would see no
# display at all, and whatever it needs none for would still pass.
no_display() {
    if [ -s "$xvfb_log" ]; then
        sed 's/^/  Xvfb: /' "$xvfb_log" >&2
    fi
    rm -f "$display_file" "$xvfb_log"
    stopped "the X server (Xvfb)" "$@"
}

source "$here/x-display.sh"
display_file=$(mktemp)
xvfb_log=$(mktemp)
Xvfb -displayfd 3 -screen 0 "$QUILLMOOR_SCREEN" -nolisten tcp -noreset 3>"$display_file" >"$xvfb_log" 2>&1 &
xvfb_pid=$!
remember_started "$xvfb_pid"
display=$(reported_display "$display_file" "$xvfb_pid")
if [ -z "$display" ] && ! kill -0 "$xvfb_pid" 2>/dev/null; then
    no_display "it did not start: it ended without reporting a display"
elif [ -z "$display" ]; then
    no_display "it did not start: it reported no display within 10 s"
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
    no_display "it does not answer on display $DISPLAY"
fi
rm -f "$display_file" "$xvfb_log"

rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
boot_log=$(mktemp)
if ! wineboot -i >"$boot_log" 2>&1 </dev/null; then
    sed 's/^/  wineboot: /' "$boot_log" | tail -n 20 >&2
    rm -f "$boot_log"
    stopped "wineboot" "it could not make the prefix $WINEPREFIX ($(wine --version 2>&1 || true))"
fi
rm -f "$boot_log"
wineserver -w || stopped "wineserver -w" "Wine's server did not end after wineboot made the prefix"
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
    # What was under the command and took the signal may take a while to
    # end, and may need the servers as it does: the servers stop once it has
    # ended, or after 20 s, when the cleanup ends it.
    for _ in $(seq 1 200); do
        left=no
        for pid in "${signalled_pids[@]}"; do
            if still_runs "$pid"; then
                left=yes
                break
            fi
        done
        [ "$left" = yes ] || break
        sleep 0.1
    done
    exit $((128 + $(kill -l "$signalled")))
fi
[ "$status" -ne 0 ] || keep_prefix=no
exit "$status"
