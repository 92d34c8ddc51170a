#!/usr/bin/env bash
# The system quotes a program name with blanks in it: the whole quoted name
# is skipped and the "/s" after it runs full screen.
#   quoted_name_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/e2e_lib.sh"

# Blanks and parentheses, as in real folder names, but no word after a blank
# that a name cut short could hand on as a request: none begins with a
# request letter (s, p, l, c, a), '-' or '/', so a scan that stopped at any
# blank inside the quotes would end with -1 and show nothing.
folder="$Work/Quillmoor (x86) Test Kit"
name=$(windows_path "$folder/quillmoor.scr")
read -ra words <<<"${name#* }"
for word in "${words[@]}"; do
    case $word in
    [sSpPlLcCaA/-]*) fail "the folder's name has a word that reads as a request: '$word' in '$name'" ;;
    esac
done
mkdir -p "$folder"
cp "$Scr" "$folder/quillmoor.scr"

start_launched "$Work/launch.log" "$folder/quillmoor.scr" " /s"
launcher=$LastPid
expect_full_screen_window "quoted name with blanks, then /s" "$launcher"

xdotool key x
await_exit 10 "$launcher"
expect_eq "launcher" 0 "$ExitStatus"
expect_eq "exit code after a key press" "exit 0" "$(tr -d '\r' <"$Work/launch.log" | grep '^exit ')"
finish
