#!/usr/bin/env bash
# The test command's own exit status (scripts/test.sh): a failing step
# anywhere on its way makes it end with a failure, and when every step is
# green it ends with 0 having taken every step. The real test.sh runs from a
# copy of the scripts folder in which the wrapper of the Windows runs, the
# static analysis and the set-up are stand-ins, with stand-in cmake and ctest
# first in the search path: the builds are records of their calls, the native
# and fuzz trees' ctest runs are answers set for each case, and the Windows
# tree is a small tree of three tests that the real ctest runs, so the real
# verdict of the Wine runs (scripts/wine-verdicts.sh) is made of them. No
# Wine, no X server, no compiler.
#   test_command_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"
# It starts no saver and runs beside the tests that do: theirs are left alone.
trap 'rm -rf "$Work"' EXIT

Source=$(cd "$(dirname "$0")/../.." && pwd)
RealCtest=$(command -v ctest)
Copy=$Work/copy
Build=$Work/build
Log=$Work/steps
mkdir -p "$Copy" "$Work/bin"
cp -R "$Source/scripts" "$Copy/scripts"

# Each stand-in writes the step it stands for to the log, and fails when the
# case names that step in QUILLMOOR_FAIL_STEP.
stand_in() {  # stand_in FILE BODY
    printf '#!/usr/bin/env bash\nstep() { echo "$1" >>"%s"; [ "${QUILLMOOR_FAIL_STEP:-}" != "$1" ] || exit 2; }\n%s\n' \
        "$Log" "$2" >"$1"
    chmod +x "$1"
}
stand_in "$Copy/scripts/install-deps.sh" 'step install-deps'
stand_in "$Copy/scripts/wine10-root.sh" 'step wine10-root'
stand_in "$Copy/scripts/static-analysis.sh" 'step "static-analysis $1"'
# The Windows run: the wrapper runs its command as the real one does, with
# the case's fault in it. "wine-red" makes one test fail, "wine-fewer" leaves
# one out, though both end with ctest's own status.
stand_in "$Copy/scripts/with-wine.sh" 'shift
step "wine $QUILLMOOR_WINE"
case ${QUILLMOOR_FAIL_STEP:-} in
wine-red) export QUILLMOOR_FAIL_HERE=1 ;;
wine-fewer) set -- "$@" -E "^windows_two\$" ;;
esac
exec "$@"'
# cmake: configuring makes the tree's folder (the Windows one with its small
# tree of tests); building is a step of its own for each tree.
stand_in "$Work/bin/cmake" 'case $1 in
--preset)
    mkdir -p "$4"
    if [ "$2" = windows ]; then
        cat >"$4/CTestTestfile.cmake" <<EOF
add_test(windows_one "/bin/sh" "-c" "exit \$ENV{QUILLMOOR_FAIL_HERE}0")
add_test(windows_two "/bin/true")
add_test(no_wine_one "/bin/true")
set_tests_properties(no_wine_one PROPERTIES LABELS without_wine)
EOF
    fi ;;
--build) step "build $(basename "$2")" ;;
*) echo "cmake stand-in: unexpected call: $*" >&2; exit 1 ;;
esac'
# ctest: the native and fuzz trees' runs are steps; any other tree is the
# real ctest's.
stand_in "$Work/bin/ctest" 'if [ "$1" = --test-dir ]; then
    case $2 in
    */native | */fuzz) step "ctest $(basename "$2")"; exit 0 ;;
    esac
fi
exec "'"$RealCtest"'" "$@"'

# Every step, in the order test.sh takes them.
AllSteps="install-deps;build native;ctest native;build fuzz;ctest fuzz;build windows;wine 8;static-analysis $Build"

# name | the step that fails | the line it must say, if any
Cases=(
    "all green||"
    "the native tests fail|ctest native|"
    "the fuzz run fails|ctest fuzz|"
    "the native build fails|build native|"
    "the fuzz build fails|build fuzz|"
    "the Windows build fails|build windows|"
    "a Windows test fails|wine-red|test.sh: the Windows tests failed under Wine 8"
    "the Windows run leaves a test out|wine-fewer|test.sh: Wine 8 ran 2 of the 3 tests the tree declares for it; not run: windows_two"
    "static analysis fails|static-analysis $Build|"
)

for k in "${!Cases[@]}"; do
    IFS='|' read -r name failing message <<<"${Cases[$k]}"
    rm -rf "$Build" "$Log"
    status=0
    env PATH="$Work/bin:$PATH" QUILLMOOR_WINE=8 QUILLMOOR_BUILD_DIR="$Build" QUILLMOOR_FAIL_STEP="$failing" \
        bash "$Copy/scripts/test.sh" >"$Work/out$k" 2>"$Work/err$k" </dev/null || status=$?
    steps=$(paste -sd ';' "$Log" 2>/dev/null)
    said="$(tr '\n' ';' <"$Work/err$k" | tail -c 600)"
    if [ -z "$failing" ]; then
        expect_eq "$name: status" 0 "$status"
        expect_eq "$name: the steps taken" "$AllSteps" "$steps"
        continue
    fi
    [ "$status" -ne 0 ] || fail "$name: test.sh ended with 0 (steps taken: $steps)"
    # The failing step was reached, so that failure is what the status says.
    case $failing in
    wine-*) reached="wine 8" ;;
    *) reached=$failing ;;
    esac
    [[ ";$steps;" == *";$reached;"* ]] || fail "$name: step '$reached' was never taken (steps taken: $steps)"
    if [ -n "$message" ]; then
        grep -qxF "$message" "$Work/err$k" || fail "$name: no line '$message'; it said: $said"
    fi
done
finish
