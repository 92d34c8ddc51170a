#!/usr/bin/env bash
# scripts/with-wine.sh, sent SIGTERM (a job stopped) or SIGINT (a Ctrl-C)
# while its command runs, ends the command and what the command started, its
# Wine server and its X server, leaves no process of its own behind, and ends
# with 128 + the signal's number. A command that takes the signal and takes a
# while to end, with a child that does the same, is waited for: both end
# while the servers still run. Each row runs the wrapper with the Wine of
# the test run (under Wine 10, through bubblewrap), a command that records its
# pid and then sleeps in a child (or leaves one behind that outlives it), and
# holds every process id of the run: each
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
    signal_started KILL "${WrapperPid[@]}"
    for k in "${!Prefix[@]}"; do
        for pid in $(run_pids "${Prefix[$k]}"); do
            kill -KILL "$pid" 2>/dev/null
        done
    done
    rm -rf "$Work"
}
# It starts no saver and runs beside the tests that do: theirs are left alone.
trap cleanup EXIT

# The command of a lingering row: it and its child take the signal, and
# take a while to end, as a test that tidies up does; as each ends, it says
# whether the run's X server and Wine server still ran.
#   linger.sh command|child SAID STARTED
cat >"$Work/linger.sh" <<'EOF'
who=$1 said=$2
servers() {
    local pid up=
    xdpyinfo >/dev/null 2>&1 && up="X server"
    for pid in $(grep -lszxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ | cut -d/ -f3); do
        case $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) in
        *wineserver*) up="$up, wineserver"; break ;;
        esac
    done
    echo "$up"
}
# The child lingers longer than the command, so that what the wrapper
# waits for is more than the command itself.
linger() {
    if [ "$who" = child ]; then sleep 3; else sleep 1; fi
    echo "$who ended with up: $(servers)" >>"$said"
    exit 0
}
trap linger TERM INT
if [ "$who" = command ]; then
    (trap - INT; exec bash "$0" child "$said") &
    echo "$$" >"$3.part" && mv "$3.part" "$3"
fi
(trap - INT; exec sleep 300) &
wait
EOF

# signal | the command: at once (ends the moment it is signalled), lingers,
# or leaves a child (ends at once, and its child outlives it: one that
# ignores the signal and was let go by the subshell that started it, so that
# it is under no process of the command's when the signal comes, as Wine's
# server makes itself a daemon)
Rows=("TERM at-once" "INT at-once" "TERM lingers" "INT lingers" "TERM leaves-a-child")

# The rows side by side: each makes a prefix, which takes a while.
for k in "${!Rows[@]}"; do
    read -r _ kind <<<"${Rows[$k]}"
    Prefix[$k]=$(realpath -m "$Work/prefix$k")
    if [ "$kind" = lingers ]; then
        command=(bash "$Work/linger.sh" command "$Work/said$k" "$Work/started$k")
    elif [ "$kind" = leaves-a-child ]; then
        command=(sh -c '( (trap "" TERM INT HUP; exec sleep 300) & echo "$!" >"$3" )
            echo "$$" >"$1.part" && mv "$1.part" "$1"; sleep 300; touch "$2"'
            sh "$Work/started$k" "$Work/went_on$k" "$Work/child$k")
    else
        command=(sh -c 'echo "$$" >"$1.part" && mv "$1.part" "$1"; sleep 300; touch "$2"'
            sh "$Work/started$k" "$Work/went_on$k")
    fi
    # Started in the background as it stands, the wrapper would ignore SIGINT.
    (
        trap - INT QUIT
        exec bash "$Wrapper" "${Prefix[$k]}" "${command[@]}"
    ) >"$Work/out$k" 2>"$Work/err$k" &
    WrapperPid[$k]=$!
    remember_started "${WrapperPid[$k]}"
done

# Ready when the command and its child run, or when the wrapper has ended.
ready() {  # ready K
    ! kill -0 "${WrapperPid[$1]}" 2>/dev/null ||
        { [ -s "$Work/started$1" ] && [ -n "$(cat "/proc/$(cut -d' ' -f1 "$Work/started$1")/task/"*/children 2>/dev/null)" ]; }
}
ended() { ! kill -0 "$1" 2>/dev/null; }

for k in "${!Rows[@]}"; do
    read -r signal kind <<<"${Rows[$k]}"
    prefix=${Prefix[$k]}
    wrapper=${WrapperPid[$k]}
    if ! wait_until 150 ready "$k" || ended "$wrapper"; then
        fail "SIG$signal, $kind: the command did not start; the wrapper said: $(tr '\n' ';' <"$Work/err$k")"
        continue
    fi
    read -r command _ <"$Work/started$k"
    if [ "$kind" = leaves-a-child ]; then
        read -r child <"$Work/child$k"
    else
        child=$(cat "/proc/$command/task/"*/children | tr ' ' '\n' | grep . | head -n1)
    fi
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
            fail "SIG$signal, $kind: no $role of the run was found (pid '${pid}')"
        fi
    done

    kill -s "$signal" "$wrapper"
    if ! wait_until 60 ended "$wrapper"; then
        fail "SIG$signal, $kind: the wrapper still runs 60 s after the signal"
        continue
    fi
    status=0
    wait "$wrapper" || status=$?
    unset "WrapperPid[$k]"
    expect_eq "SIG$signal, $kind: the wrapper's status" "$((128 + $(kill -l "$signal")))" "$status"
    # The wrapper has ended; what it ended may still be going.
    if ! wait_until 20 none_runs "$prefix" "${own[@]}"; then
        for pid in "${own[@]}"; do
            if runs_in "$prefix" "$pid"; then
                fail "SIG$signal, $kind: pid $pid of the run still runs after the wrapper ended: $(describe "$pid")"
            fi
        done
    fi
    for role in command child xserver wineserver; do
        pid=${!role}
        [ -z "$pid" ] || ! runs_in "$prefix" "$pid" || fail "SIG$signal, $kind: its $role (pid $pid) still runs"
    done
    left=$(run_pids "$prefix")
    [ -z "$left" ] || fail "SIG$signal, $kind: processes of the run still run: $(tr '\n' ' ' <<<"$left")"
    [ ! -e "$Work/went_on$k" ] || fail "SIG$signal, $kind: the command went on past its signal"
    # The wrapper waited for the lingering command and its child to end, and
    # stopped its servers after them.
    if [ "$kind" = lingers ]; then
        for who in command child; do
            grep -qxF "$who ended with up: X server, wineserver" "$Work/said$k" ||
                fail "SIG$signal, $kind: the $who did not end with the servers up; it said: $(tr '\n' ';' <"$Work/said$k" 2>/dev/null)"
        done
    fi
done
finish
