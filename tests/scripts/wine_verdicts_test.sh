#!/usr/bin/env bash
# The verdict that scripts/test.sh makes of its runs under each Wine
# (run_under_wines in scripts/wine-verdicts.sh): one red run makes the whole
# red and the message names its Wine; a run that ran fewer tests than the
# tree declares for it, or none, is red though it ended with 0; the checks
# without Wine run under exactly one Wine; all green is green. Stand-in runs
# play the Wines: each runs the real ctest over a small tree of its own, and
# none starts Wine.
#   wine_verdicts_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"
# It starts no saver and runs beside the tests that do: theirs are left alone.
trap 'rm -rf "$Work"' EXIT
source "$(dirname "$0")/../../scripts/wine-verdicts.sh"

# Three tests, as the Windows tree has them: one that fails when its run is
# told to, one that skips (which counts as run), and one check without Wine.
Tree=$Work/tree
mkdir -p "$Tree"
cat >"$Tree/CTestTestfile.cmake" <<EOF
add_test(windows_one "/bin/sh" "-c" "exit \$ENV{QUILLMOOR_FAIL_HERE}0")
add_test(windows_skips "/bin/sh" "-c" "exit 77")
set_tests_properties(windows_skips PROPERTIES SKIP_RETURN_CODE 77)
add_test(no_wine_one "/bin/true")
set_tests_properties(no_wine_one PROPERTIES LABELS without_wine)
EOF

# What the stand-in run of each Wine does, set for each case:
#   green    runs the tests it is given        red   the same, and one fails
#   none     finds no tests                    fewer leaves one out
#   all      runs every test, whatever it is given
#   no-label leaves out the checks without Wine as well
declare -A Does=()
stand_in_run() {  # stand_in_run VERSION REPORT CTEST_ARGUMENTS...
    local version=$1 report=$2 fail=
    shift 2
    case ${Does[$version]} in
    red) fail=1 ;;
    none) set -- "$@" -R '^no such test$' ;;
    fewer) set -- "$@" -E '^windows_skips$' ;;
    all) set -- ;;
    no-label) set -- "$@" -LE without_wine ;;
    esac
    QUILLMOOR_FAIL_HERE=$fail ctest --test-dir "$Tree" --output-junit "$report" "$@" >/dev/null 2>&1
}

# name | the Wines | what each one's run does | status | the line it must say, if any
Cases=(
    "both green|8 10|8=green 10=green|0|"
    "Wine 8 red|8 10|8=red 10=green|1|test.sh: the Windows tests failed under Wine 8"
    "Wine 10 red|8 10|8=green 10=red|1|test.sh: the Windows tests failed under Wine 10"
    "Wine 10 finds no tests|8 10|8=green 10=none|1|test.sh: Wine 10 ran 0 of the 2 tests the tree declares for it; not run: windows_one windows_skips"
    "Wine 8 leaves one out|8 10|8=fewer 10=green|1|test.sh: Wine 8 ran 2 of the 3 tests the tree declares for it; not run: windows_skips"
    "the checks without Wine under both|8 10|8=green 10=all|1|test.sh: the checks without Wine (label without_wine) ran under Wine 8 and Wine 10"
    "the checks without Wine under neither|8 10|8=no-label 10=green|1|test.sh: the checks without Wine (label without_wine) ran under no Wine"
    "Wine 10 alone, green|10|10=green|0|"
)

for k in "${!Cases[@]}"; do
    IFS='|' read -r name wines does expected message <<<"${Cases[$k]}"
    Does=()
    for entry in $does; do
        Does[${entry%%=*}]=${entry#*=}
    done
    status=0
    # shellcheck disable=SC2086 # one word for each Wine
    run_under_wines "$Tree" stand_in_run $wines 2>"$Work/err$k" || status=$?
    expect_eq "$name: status" "$expected" "$status"
    if [ -n "$message" ]; then
        grep -qxF "$message" "$Work/err$k" ||
            fail "$name: no line '$message'; it said: $(tr '\n' ';' <"$Work/err$k")"
    else
        [ ! -s "$Work/err$k" ] || fail "$name: it said: $(tr '\n' ';' <"$Work/err$k")"
    fi
    # A red run names its own Wine, and no other.
    if [ "$expected" -ne 0 ]; then
        for version in $wines; do
            if [ "${Does[$version]}" = green ] && grep -q "failed under.*Wine $version" "$Work/err$k"; then
                fail "$name: a green Wine $version was named: $(tr '\n' ';' <"$Work/err$k")"
            fi
        done
    fi
done
finish
