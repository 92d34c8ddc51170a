#!/usr/bin/env bash
# scripts/with-wine.sh runs its command under the Wine that QUILLMOOR_WINE
# asks for, or under none: when that Wine is not to be had, it stops with an
# error that says why, marked and naming the step, and runs nothing. A stand-in mmdebstrap first in the
# search path plays the Debian 13 root that cannot be made, in a cache folder
# of the test's own.
#   wine_choice_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"
# It starts no saver and runs beside the tests that do: theirs are left alone.
trap 'rm -rf "$Work"' EXIT

Wrapper=$(cd "$(dirname "$0")/../.." && pwd)/scripts/with-wine.sh
source "$(dirname "$0")/stand_ins.sh"
mkdir -p "$Work/bin"
stand_in_mmdebstrap "$Work/bin/mmdebstrap" "$Work/misuse" "echo called >>'$Work/mmdebstrap.calls'
echo 'E: no mirror answered' >&2
exit 1"
# A root that was made, but whose Wine is gone.
mkdir -p "$Work/broken/debian13-wine10/usr"
bash "$(dirname "$0")/../../scripts/wine10-root.sh" --recipe >"$Work/broken/debian13-wine10/.quillmoor-recipe"

# name | QUILLMOOR_WINE | cache folder | what the wrapper must say | mmdebstrap calls
Cases=(
    "no root yet, and none can be made|10|$Work/empty|E: no mirror answered|1"
    "a root whose Wine is gone, and none can be made|10|$Work/broken|E: no mirror answered|1"
    "a Wine there is none of|9|$Work/empty|it must be 8 or 10|0"
)

for k in "${!Cases[@]}"; do
    IFS='|' read -r name wine cache message calls <<<"${Cases[$k]}"
    rm -f "$Work/mmdebstrap.calls" "$Work/misuse"
    status=0
    QUILLMOOR_WINE=$wine QUILLMOOR_CACHE_DIR=$cache PATH="$Work/bin:$PATH" \
        bash "$Wrapper" "$Work/prefix$k" touch "$Work/ran$k" >"$Work/out$k" 2>"$Work/err$k" || status=$?
    [ "$status" -ne 0 ] || fail "$name: the wrapper ended with 0"
    grep -q "$message" "$Work/err$k" ||
        fail "$name: no '$message' on standard error; it said: $(tr '\n' ';' <"$Work/err$k")"
    grep -q "^with-wine.sh: error: stopped before the command, at the Wine choice: " "$Work/err$k" ||
        fail "$name: no marked line naming the Wine choice; it said: $(tr '\n' ';' <"$Work/err$k")"
    [ ! -e "$Work/ran$k" ] || fail "$name: the command ran all the same"
    [ ! -e "$Work/misuse" ] || fail "$name: $(tr '\n' ';' <"$Work/misuse")"
    expect_eq "$name: mmdebstrap calls" "$calls" "$(grep -c . "$Work/mmdebstrap.calls" 2>/dev/null || echo 0)"
done
finish
