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

expect_launched_full_screen "quoted name with blanks, then /s" "$folder/quillmoor.scr"
finish
