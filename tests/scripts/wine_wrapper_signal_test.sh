#!/usr/bin/env bash
# scripts/with-wine.sh, sent SIGTERM (a ctest timeout) or SIGINT (a Ctrl-C)
# while its command runs, ends the command and what the command started, its
# Wine server and its X server, leaves no process of its own behind, and ends
# with 128 + the signal's number. Each row runs the wrapper with the Wine of
# the test run (under Wine 10, through bubblewrap), a command that records its
# pid and then sleeps in a child, and holds every process id of the run: each
# process whose environment names the row's own prefix, as every process the
# wrapper starts does.
#   wine_wrapper_signal_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"
Wrapper=$(cd "$(dirname "$0")/../.." && pwd)/scripts/with-wine.sh

# A row's processes: every live process whose environment names PREFIX.
run_pids() {  # run_pids PREFIX
    # grep ends with 2 for the processes whose environment it may not read.
    { grep -lszxF "WINEPREFIX=$1" /proc/[0-9]*/environ || true; } | cut -d/ -f3 | sort -n
}
# Whether process PID still runs in PREFIX's run (a zombie has no environment,
# and a pid used again by another process names no such prefix).
runs_in() {  # runs_in PREFIX PID
    grep -qszxF "WINEPREFIX=$1" "/proc/$2/environ"
}
none_runs() {  # none_runs PREFIX PID...
    local prefix=$1 pid
    shift
    for pid in "$@"; do
        ! runs_in "$prefix" "$pid" || return 1
    done
}
describe() {  # describe PID: its command line
    tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | cut -c1-100
}

# Whatever a failed row left running goes by its pid: the wrappers, then
# their runs' processes.
declare -A WrapperPid=() Prefix=()
cleanup() {
    local k pid
    for k in "${!WrapperPid[@]}"; do
        kill -KILL "${WrapperPid[$k]}" 2>/dev/null
    done
    for k in "${!Prefix[@]}"; do
        for pid in $(run_pids "${Prefix[$k]}"); do
            kill -KILL "$pid" 2>/dev/null
        done
    done
    rm -rf "$Work"
}
# It starts no saver and runs beside the tests that do: theirs are left alone.
trap cleanup EXIT

Signals=(TERM INT)

# The rows side by side: each makes a prefix, which takes a while.
for k in "${!Signals[@]}"; do
    Prefix[$k]=$(realpath -m "$Work/prefix$k")
    # Started in the background as it stands, the wrapper would ignore SIGINT.
    (
        trap - INT QUIT
        exec bash "$Wrapper" "${Prefix[$k]}" sh -c \
            'echo "$$" >"$1.part" && mv "$1.part" "$1"; sleep 300; touch "$2"' \
            sh "$Work/started$k" "$Work/went_on$k"
    ) >"$Work/out$k" 2>"$Work/err$k" &
    WrapperPid[$k]=$!
done

# Ready when the command and its child run, or when the wrapper has ended.
ready() {  # ready K
    ! kill -0 "${WrapperPid[$1]}" 2>/dev/null ||
        { [ -s "$Work/started$1" ] && [ -n "$(cat "/proc/$(cut -d' ' -f1 "$Work/started$1")/task/"*/children 2>/dev/null)" ]; }
}
ended() { ! kill -0 "$1" 2>/dev/null; }

for k in "${!Signals[@]}"; do
    signal=${Signals[$k]}
    prefix=${Prefix[$k]}
    wrapper=${WrapperPid[$k]}
    if ! wait_until 150 ready "$k" || ended "$wrapper"; then
        fail "SIG$signal: the command did not start; the wrapper said: $(tr '\n' ';' <"$Work/err$k")"
        continue
    fi
    read -r command _ <"$Work/started$k"
    child=$(cat "/proc/$command/task/"*/children | tr ' ' '\n' | grep . | head -n1)
    mapfile -t own < <(run_pids "$prefix")
    xserver=
    wineserver=
    for pid in "${own[@]}"; do
        case $(describe "$pid") in
        Xvfb\ *) xserver=$pid ;;
        *wineserver*) wineserver=$pid ;;
        esac
    done
    # The processes the row must see ended are the run's, found as such.
    for role in command child xserver wineserver; do
        pid=${!role}
        if [ -z "$pid" ] || ! runs_in "$prefix" "$pid"; then
            fail "SIG$signal: no $role of the run was found (pid '${pid}')"
        fi
    done

    kill -s "$signal" "$wrapper"
    if ! wait_until 60 ended "$wrapper"; then
        fail "SIG$signal: the wrapper still runs 60 s after the signal"
        continue
    fi
    status=0
    wait "$wrapper" || status=$?
    unset "WrapperPid[$k]"
    expect_eq "SIG$signal: the wrapper's status" "$((128 + $(kill -l "$signal")))" "$status"
    # The wrapper has ended; what it ended may still be going.
    if ! wait_until 20 none_runs "$prefix" "${own[@]}"; then
        for pid in "${own[@]}"; do
            if runs_in "$prefix" "$pid"; then
                fail "SIG$signal: pid $pid of the run still runs after the wrapper ended: $(describe "$pid")"
            fi
        done
    fi
    for role in command child xserver wineserver; do
        pid=${!role}
        [ -z "$pid" ] || ! runs_in "$prefix" "$pid" || fail "SIG$signal: its $role (pid $pid) still runs"
    done
    left=$(run_pids "$prefix")
    [ -z "$left" ] || fail "SIG$signal: processes of the run still run: $(tr '\n' ' ' <<<"$left")"
    [ ! -e "$Work/went_on$k" ] || fail "SIG$signal: the command went on past its signal"
done
finish
