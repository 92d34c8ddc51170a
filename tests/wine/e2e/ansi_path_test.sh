#!/usr/bin/env bash
# A program path with a byte of 0x80 and above, as under a user folder named
# "José": started with its name unquoted, as a 64-bit Windows starts a saver,
# the name ends at the blank, not at the "é", and the "/s" after it runs full
# screen.
#   ansi_path_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/e2e_lib.sh"

folder="$Work/José"
case $folder in
*" "*) fail "the folder's path has a blank, which an unquoted name cannot hold: '$folder'" ;;
esac
mkdir -p "$folder"
cp "$Scr" "$folder/quillmoor.scr"
cp "$Fixtures/window_probe.exe" "$folder/window_probe.exe"

# What a program started from the folder the same way is handed: the "é" as
# the one byte 0xE9 of code page 1252, which reads as below the blank when
# taken for a signed char. (The probe's report is named with forward
# slashes: start_launched would read backslashes after the name as printf
# escapes.)
report="Z:$Work/commandline.txt"
start_launched --unquoted "$Work/probe.log" "$folder/window_probe.exe" " commandline $report"
await_exit 20 "$LastPid"
expect_eq "the probe's launcher" 0 "$ExitStatus"
probe_name=$(windows_path "$folder/window_probe.exe")
expect_eq "the command line a program in the folder is handed" \
    "acp 1252 commandline $(hex_of "${probe_name//é/$'\xe9'} commandline $report")" \
    "$({ tr -d '\r' <"$Work/commandline.txt"; } 2>/dev/null)"

expect_launched_full_screen "unquoted name with a byte of 0x80 and above, then /s" --unquoted \
    "$folder/quillmoor.scr"
finish
