#!/usr/bin/env bash
# The saver under each Windows version of the table below, set for
# quillmoor.scr alone: "/s" fills the screen and a key ends it with 0, "/c"
# ends with -1, and "/a" ends with 0 on the 95/98/ME family and with -1 on the
# NT family. Wine reports -1 as exit status 255. Wine takes a version name it
# does not know for its default without a word, so each row first shows that
# the name took: a probe carrying the saver's manifest, under the saver's file
# name, must be told that version (8.1 and 10 only because the manifest lists
# them; without it they report 6.2). Windows 11 reports 10.0 as Windows 10
# does, so its row also needs the build number that RtlGetVersion gives:
# 22000 or more, where Windows 10's stays below. Wine 8 does not know the name
# win11 (it reports its default, 6.1), so that row runs under Wine 10 alone
# and says so under Wine 8. "/a" uses the prefix's own
# MPR.DLL, as a user's system would; Wine's returns at once and shows nothing.
#   windows_versions_test.sh SCR FIXTURE_DIR [VERSION...]
# With VERSIONs, only their rows run.
source "$(dirname "$0")/e2e_lib.sh"
Only=" ${*:3} "

# version name for Wine | family | what GetVersionExA reports |
# the build number RtlGetVersion gives ("any", "<N" or ">=N") | exit status of /a |
# the Wines that know the name
Versions=(
    "win95|95/98/ME|platform 1 version 4.0|any|0|8 10"
    "win98|95/98/ME|platform 1 version 4.10|any|0|8 10"
    "winme|95/98/ME|platform 1 version 4.90|any|0|8 10"
    "nt40|NT|platform 2 version 4.0|any|255|8 10"
    "win2k|NT|platform 2 version 5.0|any|255|8 10"
    "winxp|NT|platform 2 version 5.1|any|255|8 10"
    "win2003|NT|platform 2 version 5.2|any|255|8 10"
    "vista|NT|platform 2 version 6.0|any|255|8 10"
    "win7|NT|platform 2 version 6.1|any|255|8 10"
    "win8|NT|platform 2 version 6.2|any|255|8 10"
    "win81|NT|platform 2 version 6.3|any|255|8 10"
    "win10|NT|platform 2 version 10.0|<22000|255|8 10"
    "win11|NT|platform 2 version 10.0|>=22000|255|10"
)
Wine=${QUILLMOOR_WINE:-8}

# expect_build WHAT RULE BUILD: BUILD is a number that RULE allows.
expect_build() {
    local limit
    case $2 in
    any) return ;;
    ">="*) limit=${2#>=} ;;
    "<"*) limit=${2#<} ;;
    *)
        fail "$1: '$2' is no build rule"
        return
        ;;
    esac
    if ! [[ $3 =~ ^[0-9]+$ ]]; then
        fail "$1: build number told to the saver: expected $2, got '$3'"
    elif [[ $2 == ">="* && $3 -lt $limit ]] || [[ $2 == "<"* && $3 -ge $limit ]]; then
        fail "$1: build number told to the saver: expected $2, got $3"
    fi
}

# The version setting goes by file name, so the probe's copy has the saver's.
mkdir "$Work/probe"
cp "$Fixtures/windows_version.exe" "$Work/probe/quillmoor.scr"
# The saver reads the pointer's place as it starts; the pointer stays here.
rest_pointer 500 400

for row in "${Versions[@]}"; do
    IFS='|' read -r version family reported build changeStatus wines <<<"$row"
    what="$version ($family)"
    [ "$Only" = "  " ] || [[ $Only == *" $version "* ]] || continue
    if [[ " $wines " != *" $Wine "* ]]; then
        echo "$what: not run under Wine $Wine, which does not know the version name $version" \
            "and would report its default instead; this row runs under Wine $wines"
        continue
    fi
    started=$(now_ms)
    if ! set_program_version quillmoor.scr "$version"; then
        fail "$what: could not set the version"
        continue
    fi
    told=$(wine "$Work/probe/quillmoor.scr" </dev/null 2>/dev/null | tr -d '\r')
    expect_eq "$what: version told to the saver" "$reported" "$(head -n1 <<<"$told")"
    expect_build "$what" "$build" "$(sed -n '2s/^build //p' <<<"$told")"

    start_bg "$Work/$version-s.log" wine "$Scr" /s
    saver=$LastPid
    if expect_full_screen_window "$what: /s" "$saver"; then
        end_with_key "$saver"
        expect_eq "$what: /s exit status after a key press" 0 "$ExitStatus"
    fi
    if is_running "$saver"; then
        signal_started TERM "$saver"
        wait "$saver" 2>/dev/null || true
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
