#!/usr/bin/env bash
# The 64-bit row of the version matrix: the saver on the 32-bit subsystem of a
# 64-bit Windows. A 64-bit prefix of its own holds the saver in
# C:\windows\syswow64, and 64-bit programs start it from there with its path
# unquoted, as the system and the display settings of a 64-bit Windows do:
# "/s" fills the screen and a key ends it with 0, "/c" ends with -1, and "/p"
# makes a child the size of a 64-bit program's window that ends with 0 when
# that window goes. The launcher prints the saver's exit code as Windows sees
# it, so -1 reads as -1 here.
#   windows64_test.sh SCR FIXTURE_DIR
# A 64-bit prefix takes a while to boot, so this row runs beside the 32-bit
# tests instead of after them: with a wineserver of its own, and an X server of
# its own, where its full-screen window and its key press meet no other test's.
# Its prefix is the run's own with "64" added, so runs of one build tree side
# by side, each in a prefix of its own, never share it.
set -u -o pipefail

# The row runs inside a wrapper of its own: a fresh 64-bit prefix, its own
# wineserver and its own X server, all stopped when the row ends.
if [ "${QUILLMOOR_IN_64BIT_PREFIX:-}" != yes ]; then
    rowStarted=$(($(date +%s%N) / 1000000))
    export QUILLMOOR_WINEARCH=win64 QUILLMOOR_IN_64BIT_PREFIX=yes QUILLMOOR_ROW_STARTED=$rowStarted
    exec bash "$(dirname "$0")/../../../scripts/with-wine.sh" "${WINEPREFIX:?run under scripts/with-wine.sh}64" \
        bash "$0" "$@"
fi
echo "64-bit prefix made in $(($(date +%s%N) / 1000000 - QUILLMOOR_ROW_STARTED)) ms"

source "$(dirname "$0")/e2e_lib.sh" "$1" "$2"

# A 32-bit prefix has no syswow64 folder and starts no 64-bit program, and
# Wine runs each process with the loader of its side of the system.
[ -d "$WINEPREFIX/drive_c/windows/syswow64" ] || fail "the prefix has no C:\\windows\\syswow64"
# loader_of PID: the Linux program that runs a Windows process.
loader_of() { basename "$(readlink "/proc/$1/exe" 2>/dev/null)"; }

SaverPath='C:\windows\syswow64\quillmoor.scr'
cp "$Scr" "$WINEPREFIX/drive_c/windows/syswow64/quillmoor.scr"
# As a 64-bit Windows starts a saver: the path unquoted, a blank, the request.
start_saver() {  # start_saver OUTPUT_FILE REQUEST
    start_bg "$1" wine "$Fixtures/launcher64.exe" "$SaverPath" "$(hex_of "$SaverPath $2")"
}
launched_exit() { tr -d '\r' <"$1" | grep '^exit '; }

# The saver reads the pointer's place as it starts; the pointer stays here.
rest_pointer 500 400

start_saver "$Work/s.log" /s
launcher=$LastPid
if expect_full_screen_window "/s" "$launcher"; then
    expect_eq "/s runs under the 32-bit loader" wine "$(loader_of "$(saver_pids | sed -n 1p)")"
    expect_eq "its launcher runs under the 64-bit loader" wine64 \
        "$(loader_of "$(prefix_pids launcher64.exe | sed -n 1p)")"
    xdotool key x
    await_exit 10 "$launcher"
    expect_eq "/s launcher" 0 "$ExitStatus"
    expect_eq "/s exit code after a key press" "exit 0" "$(launched_exit "$Work/s.log")"
else
    fail "/s: $(tr -d '\r' <"$Work/s.log" | tr '\n' ';')"
fi

start_saver "$Work/c.log" /c
await_exit 20 "$LastPid"
expect_eq "/c launcher" 0 "$ExitStatus"
expect_eq "/c exit code" "exit -1" "$(launched_exit "$Work/c.log")"

HostLog=$Work/host.log
start_with_commands host "$HostLog" wine "$Fixtures/preview_host64.exe"
hostPid=$LastPid
HostFd=$CommandFd
wait_until 30 file_has "$HostLog" '^host ' || { fail "the 64-bit host window did not appear"; finish; }
read -r _ host _ clientWidth clientHeight _ <<<"$(tr -d '\r' <"$HostLog" | grep '^host ')"
expect_eq "host client size" "201 151" "$clientWidth $clientHeight"

start_saver "$Work/p.log" "/p $host"
launcher=$LastPid
expect_preview_window "preview" "$launcher" "$host" "$clientWidth" "$clientHeight" ||
    fail "preview: the launcher said: $(tr -d '\r' <"$Work/p.log" | tr '\n' ';')"
echo destroy >&"$HostFd"
await_exit 20 "$launcher"
expect_eq "preview launcher" 0 "$ExitStatus"
expect_eq "preview exit code once the host is gone" "exit 0" "$(launched_exit "$Work/p.log")"
await_exit 10 "$hostPid"
expect_eq "host exit status" 0 "$ExitStatus"

echo "64-bit row done in $(($(now_ms) - QUILLMOOR_ROW_STARTED)) ms"
finish
