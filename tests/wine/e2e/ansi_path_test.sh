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
# taken for a signed char. (The probe's file is named with forward slashes,
# which start_launched passes on as they stand.)
report="Z:$Work/commandline.txt"
start_launched --unquoted "$Work/probe.log" "$folder/window_probe.exe" " commandline $report"
await_exit 20 "$LastPid"
expect_eq "the probe's launcher" 0 "$ExitStatus"
expect_eq "the command line a program in the folder is handed" \
    "acp 1252 commandline $(ansi_hex_of "$(windows_path "$folder/window_probe.exe")")$(hex_of " commandline $report")" \
    "$({ tr -d '\r' <"$Work/commandline.txt"; } 2>/dev/null)"

start_launched --unquoted "$Work/launch.log" "$folder/quillmoor.scr" " /s"
launcher=$LastPid
expect_full_screen_window "unquoted name with a byte of 0x80 and above, then /s" "$launcher"

xdotool key x
await_exit 10 "$launcher"
expect_eq "launcher" 0 "$ExitStatus"
expect_eq "exit code after a key press" "exit 0" "$(tr -d '\r' <"$Work/launch.log" | grep '^exit ')"
finish
