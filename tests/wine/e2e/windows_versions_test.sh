#!/usr/bin/env bash
# The saver under each Windows version of the table below, set for
# quillmoor.scr alone: "/s" fills the screen and a key ends it with 0, "/c"
# ends with -1, and "/a" ends with 0 on the 95/98/ME family and with -1 on the
# NT family. Wine reports -1 as exit status 255. Wine takes a version name it
# does not know for its default without a word, so each row first shows that
# the name took: a probe carrying the saver's manifest, under the saver's file
# name, must be told that version (8.1 and 10 only because the manifest lists
# them; without it they report 6.2). "/a" uses the prefix's own
# MPR.DLL, as a user's system would; Wine's returns at once and shows nothing.
#   windows_versions_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/e2e_lib.sh"

# version name for Wine | family | what GetVersionExA reports | exit status of /a
Versions=(
    "win95|95/98/ME|platform 1 version 4.0|0"
    "win98|95/98/ME|platform 1 version 4.10|0"
    "winme|95/98/ME|platform 1 version 4.90|0"
    "nt40|NT|platform 2 version 4.0|255"
    "win2k|NT|platform 2 version 5.0|255"
    "winxp|NT|platform 2 version 5.1|255"
    "win2003|NT|platform 2 version 5.2|255"
    "vista|NT|platform 2 version 6.0|255"
    "win7|NT|platform 2 version 6.1|255"
    "win8|NT|platform 2 version 6.2|255"
    "win81|NT|platform 2 version 6.3|255"
    "win10|NT|platform 2 version 10.0|255"
)

# The version setting goes by file name, so the probe's copy has the saver's.
mkdir "$Work/probe"
cp "$Fixtures/windows_version.exe" "$Work/probe/quillmoor.scr"
# The saver reads the pointer's place as it starts; the pointer stays here.
rest_pointer 500 400

for row in "${Versions[@]}"; do
    IFS='|' read -r version family reported changeStatus <<<"$row"
    what="$version ($family)"
    started=$(now_ms)
    if ! set_program_version quillmoor.scr "$version"; then
        fail "$what: could not set the version"
        continue
    fi
    expect_eq "$what: version told to the saver" "$reported" \
        "$(wine "$Work/probe/quillmoor.scr" </dev/null 2>/dev/null | tr -d '\r')"

    start_bg "$Work/$version-s.log" wine "$Scr" /s
    saver=$LastPid
    if expect_full_screen_window "$what: /s" "$saver"; then
        end_with_key "$saver"
        expect_eq "$what: /s exit status after a key press" 0 "$ExitStatus"
    fi
    if is_running "$saver"; then
        kill "$saver"
        wait "$saver" 2>/dev/null
    fi

    for request in "/c|255" "/a|$changeStatus"; do
        IFS='|' read -r switch expected <<<"$request"
        start_bg "$Work/$version-${switch#/}.log" wine "$Scr" "$switch"
        await_exit 20 "$LastPid"
        expect_eq "$what: $switch exit status" "$expected" "$ExitStatus"
    done
    echo "$what: done in $(($(now_ms) - started)) ms"
done
finish
