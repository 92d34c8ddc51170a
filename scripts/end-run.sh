#!/usr/bin/env bash
# Ends what is left of a run of scripts/with-wine.sh: the prefix's wineserver
# and, by process id, every process whose environment names the run's prefix
# (WINEPREFIX, exported before the wrapper starts anything, so its X server,
# Wine's processes and its command's whole tree have it), but those it is
# told to spare. Another run's processes name another prefix. It is started
# without WINEPREFIX, so that neither it nor what it runs to look is one.
#   end-run.sh PREFIX --now [PID...]   now, sparing PIDs (the wrapper's cleanup)
#   end-run.sh PREFIX --after PID      once PID has ended (the wrapper's
#                                      watchdog: a wrapper killed with SIGKILL,
#                                      as ctest ends a test past its time,
#                                      cleans up nothing itself)
set -uo pipefail
prefix=$1
shift

# run_pids: the live processes of the run, these spared.
run_pids() {
    grep -lszxF "WINEPREFIX=$prefix" /proc/[0-9]*/environ | cut -d/ -f3 |
        grep -vxF -f <(printf '%s\n' "${spared[@]}")
}
# Alive, and not a zombie its parent has yet to reap.
alive() {  # alive PID
    local state
    state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

spared=("$$")
case ${1:-} in
--now)
    shift
    spared+=("$@")
    ;;
--after)
    while alive "$2"; do
        sleep 0.2
    done
    ;;
*)
    echo "usage: end-run.sh PREFIX --now [PID...] | PREFIX --after PID" >&2
    exit 2
    ;;
esac

# Wine's own way first, so that its processes end as Wine ends them; then
# every process of the run that is still there, over and over, since one
# being ended may start another on its way out.
WINEPREFIX=$prefix timeout 20 wineserver -k >/dev/null 2>&1 </dev/null || true
for _ in $(seq 1 50); do
    mapfile -t pids < <(run_pids)
    [ ${#pids[@]} -ne 0 ] || exit 0
    kill -KILL "${pids[@]}" 2>/dev/null
    sleep 0.1
done
echo "end-run.sh: processes of the run in $prefix still run: $(run_pids | tr '\n' ' ')" >&2
exit 1
