#!/usr/bin/env bash
# The verdict that scripts/test.sh makes of its runs under each Wine
# (run_under_wines in scripts/wine-verdicts.sh): one red run makes the whole
# red and the message names its Wine, whether its status or ctest's report of
# it says so (a run that ends 0 over a failed, timed-out or missing test, or
# without a report, and one that ends 1 over a green report); a run that ran
# fewer tests than the tree declares for it, or none, is red though it ended
# with 0, and so is one for which the tree declares nothing; the checks
# without Wine run under exactly one Wine; all green is green. Stand-in runs
# play the Wines: each runs the real ctest over a small tree of its own, and
# none starts Wine.
#   wine_verdicts_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"
# It starts no saver and runs beside the tests that do: theirs are left alone.
trap 'rm -rf "$Work"' EXIT
source "$(dirname "$0")/../../scripts/wine-verdicts.sh"

# Three tests, as the Windows tree has them: one that fails, or hangs past
# its time, when its run is told to, one that skips (which counts as run),
# and one check without Wine.
Tree=$Work/tree
mkdir -p "$Tree"
cat >"$Tree/CTestTestfile.cmake" <<EOF
add_test(windows_one "/bin/sh" "-c" "sleep \$ENV{QUILLMOOR_HANG_HERE}0; exit \$ENV{QUILLMOOR_FAIL_HERE}0")
set_tests_properties(windows_one PROPERTIES TIMEOUT 2)
add_test(windows_skips "/bin/sh" "-c" "exit 77")
set_tests_properties(windows_skips PROPERTIES SKIP_RETURN_CODE 77)
add_test(no_wine_one "/bin/true")
set_tests_properties(no_wine_one PROPERTIES LABELS without_wine)
EOF
# A tree that holds the check without Wine alone: it declares nothing for
# the runs after the first.
mkdir -p "$Work/no-wine-tree"
grep -A1 '^add_test(no_wine_one' "$Tree/CTestTestfile.cmake" >"$Work/no-wine-tree/CTestTestfile.cmake"

# What the stand-in run of each Wine does, set for each case:
#   green    runs the tests it is given        red   the same, and one fails
#   none     finds no tests                    fewer leaves one out
#   all      runs every test, whatever it is given
#   no-label leaves out the checks without Wine as well
#   hangs    one test runs past its time       missing a test's program is not there
#   no-report  runs them, and writes no report
# and with "/0" or "/1" after it, ends with that status whatever its ctest
# said: the report must make a run red whose status says green, and the
# status one whose report says green.
# Each stand-in also checks what it is given, as run_under_wines must call
# it: its own Wine's version, a report path of its own that does not exist
# yet, and the label filters of its place (none for the first Wine, the
# checks without Wine left out for the others). A call it does not expect is
# a failure of the case, and writes what it was given to $Work/misuse.
declare -A Does=()
Order=()
stand_in_run() {  # stand_in_run VERSION REPORT CTEST_ARGUMENTS...
    local version=$1 report=$2 fail= hang= does ends expected=
    shift 2
    [ "$version" = "${Order[0]}" ] || expected="-LE without_wine"
    if [ -z "${Does[$version]+set}" ] || [ -e "$report" ] || [ "$*" != "$expected" ]; then
        echo "stand-in run given version '$version', report '$report', arguments '$*'" >>"$Work/misuse"
        return 1
    fi
    does=${Does[$version]%/*}
    ends=
    [[ ${Does[$version]} != */* ]] || ends=${Does[$version]#*/}
    case $does in
    red) fail=1 ;;
    hangs) hang=3 ;;
    none) set -- "$@" -R '^no such test$' ;;
    fewer) set -- "$@" -E '^windows_skips$' ;;
    all) set -- ;;
    no-label) set -- "$@" -LE without_wine ;;
    esac
    local status=0
    if [ "$does" = missing ]; then
        # ctest reports a test whose program is gone as not run.
        sed 's|"/bin/sh" "-c" "sleep|"/no/such/sh" "-c" "sleep|' "$Tree/CTestTestfile.cmake" >"$Work/missing/CTestTestfile.cmake"
        ctest --test-dir "$Work/missing" --output-junit "$report" "$@" >/dev/null 2>&1 || status=$?
    else
        QUILLMOOR_FAIL_HERE=$fail QUILLMOOR_HANG_HERE=$hang \
            ctest --test-dir "$CaseTree" --output-junit "$report" "$@" >/dev/null 2>&1 || status=$?
    fi
    [ "$does" != no-report ] || rm -f "$report"
    return "${ends:-$status}"
}
mkdir -p "$Work/missing"

# name | the Wines | what each one's run does | status | the line it must say,
# if any | the tree, when it is not the one above
Cases=(
    "both green|8 10|8=green 10=green|0|"
    "Wine 8 red|8 10|8=red 10=green|1|test.sh: the Windows tests failed under Wine 8"
    "Wine 10 red|8 10|8=green 10=red|1|test.sh: the Windows tests failed under Wine 10"
    "Wine 10 red, its run ending 0|8 10|8=green 10=red/0|1|test.sh: Wine 10: ctest's report holds failed tests: windows_one"
    "Wine 8 past its time, its run ending 0|8 10|8=hangs/0 10=green|1|test.sh: Wine 8: ctest's report holds failed tests: windows_one"
    "Wine 8 finds a program gone, its run ending 0|8 10|8=missing/0 10=green|1|test.sh: Wine 8 ran 2 of the 3 tests the tree declares for it; not run: windows_one"
    "Wine 10 writes no report, its run ending 0|8 10|8=green 10=no-report/0|1|test.sh: Wine 10 ran 0 of the 2 tests the tree declares for it; not run: windows_one windows_skips"
    "Wine 8 green in its report, its run ending 1|8 10|8=green/1 10=green|1|test.sh: the Windows tests failed under Wine 8"
    "Wine 10 finds no tests|8 10|8=green 10=none|1|test.sh: Wine 10 ran 0 of the 2 tests the tree declares for it; not run: windows_one windows_skips"
    "Wine 8 leaves one out|8 10|8=fewer 10=green|1|test.sh: Wine 8 ran 2 of the 3 tests the tree declares for it; not run: windows_skips"
    "the checks without Wine under both|8 10|8=green 10=all|1|test.sh: the checks without Wine (label without_wine) ran under Wine 8 and Wine 10"
    "the checks without Wine under neither|8 10|8=no-label 10=green|1|test.sh: the checks without Wine (label without_wine) ran under no Wine"
    "Wine 10 alone, green|10|10=green|0|"
    "the tree declares nothing for Wine 10|8 10|8=green 10=green|1|test.sh: Wine 10 ran 0 of the 0 tests the tree declares for it|$Work/no-wine-tree"
)

for k in "${!Cases[@]}"; do
    IFS='|' read -r name wines does expected message CaseTree <<<"${Cases[$k]}"
    CaseTree=${CaseTree:-$Tree}
    Does=()
    read -r -a Order <<<"$wines"
    rm -f "$Work/misuse"
    for entry in $does; do
        Does[${entry%%=*}]=${entry#*=}
    done
    status=0
    # shellcheck disable=SC2086 # one word for each Wine
    run_under_wines "$CaseTree" stand_in_run $wines 2>"$Work/err$k" || status=$?
    expect_eq "$name: status" "$expected" "$status"
    if [ -n "$message" ]; then
        grep -qxF "$message" "$Work/err$k" ||
            fail "$name: no line '$message'; it said: $(tr '\n' ';' <"$Work/err$k")"
    else
        [ ! -s "$Work/err$k" ] || fail "$name: it said: $(tr '\n' ';' <"$Work/err$k")"
    fi
    [ ! -e "$Work/misuse" ] || fail "$name: a run was called as it must not be: $(tr '\n' ';' <"$Work/misuse")"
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
