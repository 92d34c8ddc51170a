#!/usr/bin/env bash
# The system quotes a program name with blanks in it: the whole quoted name
# is skipped and the "/s" after it runs full screen.
#   quoted_name_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/e2e_lib.sh"

folder="$Work/Screen Savers (copy)"
mkdir -p "$folder"
cp "$Scr" "$folder/quillmoor.scr"

read -r _ screenWidth screenHeight _ <<<"$(probe | head -n1)"
start_launched "$Work/launch.log" "$folder/quillmoor.scr" " /s"
launcher=$LastPid
wait_until 20 has_saver_window "Screen Saver" || fail "no full-screen window appeared"
lines=$(saver_windows "Screen Saver")
expect_eq "full-screen windows" 1 "$(grep -c . <<<"$lines")"
expect_eq "style" 0x96000000 "$(window_field "$lines" style)"
expect_eq "rectangle" "0 0 $screenWidth $screenHeight" "$(window_rect "$lines")"

xdotool key x
await_exit 10 "$launcher"
expect_eq "launcher" 0 "$ExitStatus"
expect_eq "exit code after a key press" "exit 0" "$(tr -d '\r' <"$Work/launch.log" | grep '^exit ')"
finish
