#!/usr/bin/env bash
# The 64-bit row of the version matrix: the saver on the 32-bit subsystem of a
# 64-bit Windows. A 64-bit prefix of its own holds the saver in
# C:\windows\syswow64, and 64-bit programs start it from there with its path
# unquoted, as the system and the display settings of a 64-bit Windows do:
# "/s" fills the screen and a key ends it with 0, "/c" ends with -1, and "/p"
# makes a child the size of a 64-bit program's window that ends with 0 when
# that window goes. The launcher prints the saver's exit code as Windows sees
# it, so -1 reads as -1 here.
#   windows64_test.sh SCR FIXTURE_DIR PREFIX_DIR
# A 64-bit prefix takes a while to boot, so this row runs beside the 32-bit
# tests instead of after them: with a wineserver of its own, and an X server of
# its own, where its full-screen window and its key press meet no other test's.
set -u -o pipefail

export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
WINEPREFIX=$(realpath -m "$3")
rowStarted=$(($(date +%s%N) / 1000000))

xvfbPid=
# Only the wineserver of this prefix and the X server started here.
# shellcheck disable=SC2317 # run by the trap
stop_prefix() {
    wineserver -k >/dev/null 2>&1
    if [ -n "$xvfbPid" ]; then
        kill "$xvfbPid" 2>/dev/null
        wait "$xvfbPid" 2>/dev/null
    fi
}
trap stop_prefix EXIT

# Xvfb picks a free display itself and reports it, so parallel runs never race
# for the same number.
displayFile=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${QUILLMOOR_SCREEN:-1024x768x24}" -nolisten tcp -noreset \
    3>"$displayFile" >/dev/null 2>&1 &
xvfbPid=$!
for _ in $(seq 1 100); do
    [ -s "$displayFile" ] && break
    sleep 0.1
done
display=$(head -n1 "$displayFile" | tr -d '[:space:]')
rm -f "$displayFile"
if [ -z "$display" ]; then
    echo "FAIL: the X server for the 64-bit prefix did not start" >&2
    exit 1
fi
export DISPLAY=":$display"
for _ in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done

rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
wineboot -i >/dev/null 2>&1
wineserver -w
# One wineserver for the whole row, with its background programs started
# here, where they cannot inherit a test program's output pipe.
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1
booted=$(($(date +%s%N) / 1000000))

source "$(dirname "$0")/e2e_lib.sh" "$1" "$2"
# The X server goes first: e2e_cleanup waits for every child of this shell.
trap 'stop_prefix; e2e_cleanup' EXIT
echo "64-bit prefix made in $((booted - rowStarted)) ms"

# A 32-bit prefix has no syswow64 folder and starts no 64-bit program, and
# Wine runs each process with the loader of its side of the system.
[ -d "$WINEPREFIX/drive_c/windows/syswow64" ] || fail "the prefix has no C:\\windows\\syswow64"
for fixture in preview_host64 launcher64; do
    expect_eq "$fixture.exe" "PE32+ executable (console) x86-64" \
        "$(file -b "$Fixtures/$fixture.exe" | cut -d, -f1)"
done
# loader_of PID: the Linux program that runs a Windows process.
loader_of() { basename "$(readlink "/proc/$1/exe" 2>/dev/null)"; }
# The pid of the Windows process NAME of this prefix.
prefix_pid_of() {
    local pid program
    for pid in $(pgrep -f -i "$1" || true); do
        program=$({ tr '\0' '\n' <"/proc/$pid/cmdline"; } 2>/dev/null | head -n1)
        if [[ ${program,,} == *"${1,,}" ]] &&
            { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            echo "$pid"
            return
        fi
    done
}

SaverPath='C:\windows\syswow64\quillmoor.scr'
cp "$Scr" "$WINEPREFIX/drive_c/windows/syswow64/quillmoor.scr"
# As a 64-bit Windows starts a saver: the path unquoted, a blank, the request.
start_saver() {  # start_saver OUTPUT_FILE REQUEST
    start_bg "$1" wine "$Fixtures/launcher64.exe" "$SaverPath" "$(hex_of "$SaverPath $2")"
}
launched_exit() { tr -d '\r' <"$1" | grep '^exit '; }

read -r _ screenWidth screenHeight _ <<<"$(probe | head -n1)"
# The saver reads the pointer's place as it starts; the pointer stays here.
xdotool mousemove 500 400

start_saver "$Work/s.log" /s
launcher=$LastPid
if wait_until 30 has_saver_window "Screen Saver"; then
    lines=$(saver_windows "Screen Saver")
    expect_eq "/s full-screen windows" 1 "$(grep -c . <<<"$lines")"
    expect_eq "/s rectangle" "0 0 $screenWidth $screenHeight" "$(window_rect "$lines")"
    expect_eq "/s style" 0x96000000 "$(window_field "$lines" style)"
    expect_eq "/s extended style" 0x00000008 "$(window_field "$lines" exstyle)"
    expect_eq "/s runs under the 32-bit loader" wine "$(loader_of "$(saver_pids | head -n1)")"
    expect_eq "its launcher runs under the 64-bit loader" wine64 \
        "$(loader_of "$(prefix_pid_of launcher64.exe)")"
    # A key reaches the saver once it is the foreground window.
    wait_until 5 foreground_is "$(window_field "$lines" window)" || fail "/s never came to the front"
    xdotool key x
    await_exit 10 "$launcher"
    expect_eq "/s launcher" 0 "$ExitStatus"
    expect_eq "/s exit code after a key press" "exit 0" "$(launched_exit "$Work/s.log")"
else
    fail "/s showed no full-screen window: $(tr -d '\r' <"$Work/s.log" | tr '\n' ';')"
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
read -r _ host _ clientWidth clientHeight <<<"$(tr -d '\r' <"$HostLog" | grep '^host ')"
expect_eq "host client size" "201 151" "$clientWidth $clientHeight"
expect_eq "the host runs under the 64-bit loader" wine64 \
    "$(loader_of "$(prefix_pid_of preview_host64.exe)")"

start_saver "$Work/p.log" "/p $host"
launcher=$LastPid
if wait_until 30 has_saver_window Preview; then
    lines=$(saver_windows Preview)
    expect_eq "preview windows" 1 "$(grep -c . <<<"$lines")"
    expect_eq "preview parent" "$host" "$(window_field "$lines" parent)"
    expect_eq "preview style (WS_CHILD|WS_VISIBLE|WS_CLIPCHILDREN)" 0x52000000 \
        "$(window_field "$lines" style)"
    expect_eq "preview rectangle in the host's client area" "0 0 $clientWidth $clientHeight" \
        "$(window_rect "$lines")"
else
    fail "no preview window appeared: $(tr -d '\r' <"$Work/p.log" | tr '\n' ';')"
fi
echo destroy >&"$HostFd"
await_exit 20 "$launcher"
expect_eq "preview launcher" 0 "$ExitStatus"
expect_eq "preview exit code once the host is gone" "exit 0" "$(launched_exit "$Work/p.log")"
await_exit 10 "$hostPid"
expect_eq "host exit status" 0 "$ExitStatus"

echo "64-bit row done in $(($(now_ms) - rowStarted)) ms"
finish
