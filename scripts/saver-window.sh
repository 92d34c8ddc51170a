# Sourced by the scripts that start quillmoor.scr under Xvfb and look at it:
# the demo, the benchmark of the running saver and the end-to-end tests.

# wait_for_saver_window TRIES: polls every 0.1 s for the full-screen saver's
# X window; fails when it has not appeared after TRIES polls.
wait_for_saver_window() {
    local tries=$1
    for _ in $(seq 1 "$tries"); do
        if xdotool search --name '^Screen Saver$' >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Linux pids of the Windows processes of this Wine prefix whose program's
# path ends with SUFFIX, in any case (a Windows process under Wine is a Linux
# process whose first argument is the program's path; a driver that merely
# names the program among its arguments is not one).
prefix_pids() {  # prefix_pids SUFFIX
    local pid program
    for pid in $(pgrep -f -i -- "$1" || true); do
        # The process may have gone since pgrep saw it.
        program=$({ tr '\0' '\n' <"/proc/$pid/cmdline"; } 2>/dev/null | sed -n 1p || true)
        if [[ ${program,,} == *"${1,,}" ]] &&
            { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            echo "$pid"
        fi
    done
}
