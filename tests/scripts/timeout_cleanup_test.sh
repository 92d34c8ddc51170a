#!/usr/bin/env bash
# A test that ctest kills on its timeout (with SIGKILL, which no trap sees)
# leaves no process of its run behind, by process id: a row that hangs with a
# child under it, and a row that starts a wrapper of its own, as the 64-bit,
# high dpi and two-monitor rows do, and hangs inside it. The rows run in a
# small ctest tree of their own, inside a wrapper of this test's own. The Wine
# programs are stand-ins that answer as Wine 8 does; the stand-in Wine server
# stays up like the real one, and ignores -k, as a server that hangs would.
#   timeout_cleanup_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"
Wrapper=$(cd "$(dirname "$0")/../.." && pwd)/scripts/with-wine.sh

# Whatever a failed check left running goes by its pid, while the pid names
# a process of this test's prefixes: a recorded process has most often ended
# by then, and its number may be another process's.
Recorded=$Work/pids
ours() {  # ours PID
    { tr '\0' '\n' <"/proc/$1/environ"; } 2>/dev/null | grep -qxE "WINEPREFIX=$Work/(run|row)_prefix"
}
cleanup() {
    local pid
    for pid in $(cut -d' ' -f2 "$Recorded" 2>/dev/null); do
        ! ours "$pid" || kill -KILL "$pid" 2>/dev/null
    done
    rm -rf "$Work"
}
# It starts no saver and runs beside the tests that do: theirs are left alone.
trap cleanup EXIT

mkdir -p "$Work/bin" "$Work/tree"
printf '#!/bin/sh\n[ "$1" != --version ] || echo "wine-8.0 (a stand-in)"\n' >"$Work/bin/wine"
printf '#!/bin/sh\nexit 0\n' >"$Work/bin/wineboot"
# -p starts the server, which records its pid and stays up with its output
# let go, as a daemon does; -w and -k return at once and end nothing.
printf '#!/bin/bash\nif [ "$1" = -p ]; then\n    (exec -a wineserver-stand-in sleep 300) </dev/null >/dev/null 2>&1 &\n    echo "wineserver-in-$(basename "$WINEPREFIX") $!" >>"%s"\nfi\nexit 0\n' \
    "$Recorded" >"$Work/bin/wineserver"
chmod +x "$Work/bin/wine" "$Work/bin/wineboot" "$Work/bin/wineserver"

# A command that records its pid and its child's, then hangs.
#   hang.sh NAME
cat >"$Work/hang.sh" <<EOF
sleep 300 &
echo "\$1-command \$\$" >>"$Recorded"
echo "\$1-child \$!" >>"$Recorded"
# The X server of its wrapper, found among the processes of its prefix.
for pid in \$(grep -lszxF "WINEPREFIX=\$WINEPREFIX" /proc/[0-9]*/environ | cut -d/ -f3); do
    case \$(tr '\\0' ' ' <"/proc/\$pid/cmdline" 2>/dev/null) in
    Xvfb\\ *) echo "\$1-xserver \$pid" >>"$Recorded" ;;
    esac
done
echo "\$1 hangs" >>"$Recorded"
wait
EOF
cat >"$Work/tree/CTestTestfile.cmake" <<EOF
add_test(hangs "bash" "$Work/hang.sh" plain)
add_test(hangs_in_its_own_wrapper "bash" "$Wrapper" "$Work/row_prefix" bash "$Work/hang.sh" own)
set_tests_properties(hangs hangs_in_its_own_wrapper PROPERTIES TIMEOUT 20)
EOF

status=0
PATH="$Work/bin:$PATH" QUILLMOOR_WINE=8 bash "$Wrapper" "$Work/run_prefix" \
    ctest --test-dir "$Work/tree" -j 2 --output-junit "$Work/report.xml" >"$Work/out" 2>&1 || status=$?
expect "the run ended with 0 over two tests past their time" [ "$status" -ne 0 ]
for name in hangs hangs_in_its_own_wrapper; do
    grep -q "$name .*\*\*\*Timeout" "$Work/out" || fail "$name was not ended on its timeout: $(tr '\n' ';' <"$Work/out")"
done
# Each row got as far as its hang before its timeout, so that what was then
# running is recorded.
for row in plain own; do
    grep -qxF "$row hangs" "$Recorded" || fail "the $row row did not reach its hang: $(tr '\n' ';' <"$Recorded")"
done
for role in plain-command plain-child own-command own-child own-xserver wineserver-in-run_prefix wineserver-in-row_prefix; do
    grep -q "^$role [0-9]" "$Recorded" || fail "no $role was recorded: $(tr '\n' ';' <"$Recorded")"
done

# Every recorded process has ended once the run's wrapper has: a pid that
# runs again names no prefix of this test.
none_left() {
    local pid
    for pid in $(cut -d' ' -f2 "$Recorded"); do
        ! ours "$pid" || return 1
    done
}
checked
if ! wait_until 10 none_left; then
    while read -r role pid; do
        [[ $pid =~ ^[0-9]+$ ]] && ours "$pid" &&
            fail "$role (pid $pid) still runs: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
    done <"$Recorded"
fi
finish
