# Sourced by the scripts that end, by pid, a process they started a while
# before: the Wine wrappers and the end-to-end drivers' library. A pid names
# a process only until the process has ended and its parent has taken its
# status, and bash takes its background children's as they end. On a busy
# machine the kernel then hands the number to a new process within seconds
# (pid_max is often 32768), as likely as not a short pipeline of a test that
# runs beside: a signal sent to the old number ends that. So a process is
# known by its pid and the time it started, and is signalled only while its
# pid still names the process that started then.

# started_at PID: leaves in StartedAt the time the process PID started (clock
# ticks since boot, the 22nd field of /proc/PID/stat); fails when no process
# has that pid. Builtins only: it runs in the drivers' polling loops.
started_at() {  # started_at PID
    local stat fields
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    # The second field, the program's name in brackets, may hold blanks.
    read -ra fields <<<"${stat##*) }"
    StartedAt=${fields[19]:-}
    [ -n "$StartedAt" ]
}

# remember_started PID: notes when PID started, just after the script started
# it, for signal_started. One that has already ended is noted as gone.
declare -gA StartTimes=()
remember_started() {  # remember_started PID
    if started_at "$1"; then
        StartTimes[$1]=$StartedAt
    else
        StartTimes[$1]=gone
    fi
}

# signal_started SIGNAL PID...: sends SIGNAL to each PID that still names the
# process remembered under it; one that has ended, or was never remembered,
# is left alone, whatever process has its number now.
signal_started() {  # signal_started SIGNAL PID...
    local signal=$1 pid
    shift
    for pid in "$@"; do
        if [ -n "${StartTimes[$pid]:-}" ] && started_at "$pid" && [ "$StartedAt" = "${StartTimes[$pid]}" ]; then
            kill -s "$signal" "$pid" 2>/dev/null || true
        fi
    done
    return 0
}
