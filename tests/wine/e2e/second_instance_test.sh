#!/usr/bin/env bash
# A second "/s" while a saver runs brings the running one to the front and
# ends with 0, without a window of its own.
#   second_instance_test.sh SCR FIXTURE_DIR
# A full-screen saver closes as soon as another window takes the front, unless
# a password is set and the verifier turns the close down, as on the 95/98
# family. So the saver runs here as on Windows 98, with a password set and a
# stand-in verifier that refuses: another window can then take the front while
# the saver stays, and nothing but the second start brings the saver back.
source "$(dirname "$0")/e2e_lib.sh"

# Wine's version setting goes by file name, so this copy has a name of its own.
mkdir "$Work/saver"
Copy=$Work/saver/quillmoor_98.scr
cp "$Scr" "$Copy"
VerifierKey='HKEY_CURRENT_USER\Software\Quillmoor Tests\Verifier'
DesktopKey='HKEY_CURRENT_USER\Control Panel\Desktop'
Verifier=$WINEPREFIX/drive_c/windows/system32/PASSWORD.CPL

import_registry() {  # import_registry LINE...: one regedit run for all of them
    printf '%s\r\n' REGEDIT4 "" "$@" >"$Work/settings.reg"
    wine regedit /S "$(windows_path "$Work/settings.reg")" </dev/null >/dev/null 2>&1
}
# shellcheck disable=SC2317 # run by wait_until
verifier_was_asked() {
    wine reg query "$VerifierKey" /v Calls </dev/null 2>/dev/null | tr -d '\r' | grep -q 'Calls[[:space:]]*REG_DWORD'
}

# Presses a key, and again every 300 ms (longer than the retry interval)
# while the saver PID runs, for 10 s at most; leaves ExitStatus as
# await_exit does.
end_with_keys_past_the_interval() {  # end_with_keys_past_the_interval PID
    local deadline=$(($(now_ms) + 10000)) next=0 now
    ExitStatus=running
    while is_running "$1"; do
        now=$(now_ms)
        [ "$now" -lt "$deadline" ] || return 0
        if [ "$now" -ge "$next" ]; then
            xdotool key x
            next=$((now + 300))
        fi
        sleep 0.05
    done
    ExitStatus=0
    wait "$1" || ExitStatus=$?
}

# Other tests share this prefix, so the password setting and the system
# directory are put back as they were, however this driver ends.
# (reg ends with 1 when there is no such value.)
savedPassword=$({ wine reg query "$DesktopKey" /v ScreenSaveUsePassword </dev/null 2>/dev/null || true; } | tr -d '\r' |
    awk '$1 == "ScreenSaveUsePassword" { print $2, $3; exit }')
[ ! -e "$Verifier" ] || mv "$Verifier" "$Verifier.saved"
# shellcheck disable=SC2317 # run by the trap below
restore_system() {
    local saverWasLeft=no pid
    for pid in $(saver_pids); do
        saverWasLeft=yes
        kill -CONT "$pid" 2>/dev/null
        kill "$pid" 2>/dev/null
    done
    rm -f "$Verifier"
    [ ! -e "$Verifier.saved" ] || mv "$Verifier.saved" "$Verifier"
    import_registry "[-$VerifierKey]"
    if [ -n "$savedPassword" ]; then
        read -r type data <<<"$savedPassword"
        wine reg add "$DesktopKey" /v ScreenSaveUsePassword /t "$type" /d "$data" /f </dev/null >/dev/null 2>&1
    else
        wine reg delete "$DesktopKey" /v ScreenSaveUsePassword /f </dev/null >/dev/null 2>&1
    fi
    # A saver that had to be ended left the system believing one still runs.
    if [ "$saverWasLeft" = yes ]; then
        wine "$Fixtures/running_state.exe" 0 </dev/null >/dev/null 2>&1
    fi
    e2e_cleanup
}
trap restore_system EXIT

cp "$Fixtures/PASSWORD.CPL" "$Verifier"
set_program_version quillmoor_98.scr win98
import_registry "[-$VerifierKey]" "" "[$VerifierKey]" \
    '"Answer"=dword:00000000' "" "[$DesktopKey]" '"ScreenSaveUsePassword"=dword:00000001'

HostLog=$Work/host.log
start_with_commands host "$HostLog" wine "$Fixtures/preview_host.exe"
HostFd=$CommandFd
wait_until 20 file_has "$HostLog" '^host ' || { fail "the other window did not appear"; finish; }
read -r _ other _ <<<"$(tr -d '\r' <"$HostLog" | grep '^host ')"

watch_start
start_bg "$Work/first.log" wine "$Copy" /s
first=$LastPid
expect_full_screen_window "first /s" "$first" || finish
window=$SaverWindow

# Another window takes the front. The saver asks the verifier whether it may
# close, is refused, and goes on running behind it.
expect_eq "the other window asked to the front" "front 1" \
    "$(wine "$Fixtures/window_probe.exe" front "$other" </dev/null 2>/dev/null | tr -d '\r')"
wait_until 5 foreground_is "$other" || expect_eq "foreground window before the second /s" "$other" "$(foreground)"
wait_until 10 verifier_was_asked ||
    fail "the saver never asked the verifier: it did not lose the front"
is_running "$first" || fail "the first saver ended when it lost the front"

start_bg "$Work/second.log" wine "$Copy" /s
await_exit 20 "$LastPid"
expect_eq "exit code of the second start" 0 "$ExitStatus"

is_running "$first" || fail "the first saver ended"
lines=$(saver_windows "Screen Saver")
expect_eq "full-screen windows" 1 "$(grep -c . <<<"$lines")"
expect_eq "the window left is the first one" "$window" "$(window_field "$lines" window)"
wait_until 5 foreground_is "$window" || expect_eq "foreground window after the second /s" "$window" "$(foreground)"

# Now the verifier lets it close, and a key press ends it as it would anywhere.
# The refusal began the saver's retry interval: a close within 200 ms of the
# verifier's return is turned down without asking it. The second start takes
# far longer than that, but the driver does not count on it: a key that the
# saver turned down is pressed again, an interval later, until the saver asks
# the verifier and ends.
import_registry "[$VerifierKey]" '"Answer"=dword:00000001'
end_with_keys_past_the_interval "$first"
expect_eq "exit code of the first saver" 0 "$ExitStatus"
watch_stop
expect_eq "saver windows ever created" 1 "$(grep -c ' WindowsScreenSaverClass ' "$WatchLog")"
echo destroy >&"$HostFd"
finish
