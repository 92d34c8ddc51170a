#!/usr/bin/env bash
# The test command's own exit status (scripts/test.sh): a failing step
# anywhere on its way makes it end with a failure, whether the step's status
# or ctest's report of it says so (a run that ends 0 over a failed test, a
# tree without tests, static analysis that ends 0 without saying each check
# is clean), and when every step is green it ends with 0 having taken every
# step and recorded so. The real test.sh runs from a copy of the scripts
# folder in which the wrapper of the Windows runs, the static analysis and
# the set-up are stand-ins, with stand-in cmake and ctest first in the search
# path: the builds are records of their calls, and each tree is a small tree
# of tests that the real ctest runs, so the real verdicts are made of them.
# Every stand-in checks the arguments it is given. Then .ci/run, with a
# stand-in test command: its status and its record are both read. No Wine,
# no X server, no compiler.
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
# case names that step in QUILLMOOR_FAIL_STEP. Each also checks that it is
# called as test.sh must call it: a call it does not expect (a flag dropped,
# another folder) is written to $Work/misuse and fails.
stand_in() {  # stand_in FILE BODY
    printf '#!/usr/bin/env bash
step() { echo "$1" >>"%s"; [ "${QUILLMOOR_FAIL_STEP:-}" != "$1" ] || exit 2; }
misuse() { echo "$(basename "$0"): $*" >>"%s"; exit 1; }
# has FLAG ARGUMENT...: FLAG is among the arguments.
has() { local flag=$1; shift; local a; for a in "$@"; do [ "$a" != "$flag" ] || return 0; done; return 1; }
%s
' "$Log" "$Work/misuse" "$2" >"$1"
    chmod +x "$1"
}
stand_in "$Copy/scripts/install-deps.sh" '[ $# -eq 0 ] || misuse "given $*"
step install-deps'
stand_in "$Copy/scripts/wine10-root.sh" 'step wine10-root'
# Static analysis says that each of its checks is clean, as the real one
# does, unless the case makes it end 0 having said nothing.
stand_in "$Copy/scripts/static-analysis.sh" '[ $# -eq 1 ] && [ "$1" = "'"$Build"'" ] || misuse "given $*"
step "static-analysis $1"
[ "${QUILLMOOR_FAIL_STEP:-}" = static-analysis-silent ] ||
    printf "%s\n" "engine folder: no Windows header" "clang-tidy: clean" "cppcheck: clean"'
# The Windows run: the wrapper runs its command as the real one does, with
# the case's fault in it. "wine-red" makes one test fail, "wine-fewer" leaves
# one out, though both end with ctest's own status; "wine-red-0" makes one
# test fail and ends 0 whatever ctest said.
stand_in "$Copy/scripts/with-wine.sh" '[ "$1" = "'"$Build"'/windows/wineprefix" ] || misuse "given the prefix $1"
shift
[ "$1" = ctest ] && has --output-on-failure "$@" && has --timeout "$@" && has --output-junit "$@" && has -j "$@" ||
    misuse "given the command $*"
step "wine $QUILLMOOR_WINE"
case ${QUILLMOOR_FAIL_STEP:-} in
wine-red | wine-red-0) export QUILLMOOR_FAIL_HERE=1 ;;
wine-fewer) set -- "$@" -E "^windows_two\$" ;;
esac
[ "${QUILLMOOR_FAIL_STEP:-}" = wine-red-0 ] || exec "$@"
"$@" || true'
# cmake: configuring makes the tree's folder with a small tree of tests;
# building is a step of its own for each tree. "native-empty" makes a native
# tree without tests.
stand_in "$Work/bin/cmake" 'case $1 in
--preset)
    [ $# -eq 4 ] && [ "$3" = -B ] && [ "$4" = "'"$Build"'/$2" ] || misuse "given $*"
    mkdir -p "$4"
    case $2 in
    windows)
        cat >"$4/CTestTestfile.cmake" <<EOF
add_test(windows_one "/bin/sh" "-c" "exit \$ENV{QUILLMOOR_FAIL_HERE}0")
add_test(windows_two "/bin/true")
add_test(no_wine_one "/bin/true")
set_tests_properties(no_wine_one PROPERTIES LABELS without_wine)
EOF
        ;;
    *)
        if [ "$2-empty" = "${QUILLMOOR_FAIL_STEP:-}" ]; then
            : >"$4/CTestTestfile.cmake"
        else
            echo "add_test($2_one \"/bin/sh\" \"-c\" \"exit \$ENV{QUILLMOOR_FAIL_HERE}0\")" >"$4/CTestTestfile.cmake"
        fi ;;
    esac ;;
--build)
    [ $# -eq 4 ] && [ "$3" = -j ] && [ "$4" = "$(nproc)" ] || misuse "given $*"
    step "build $(basename "$2")" ;;
*) misuse "unexpected call: $*" ;;
esac'
# ctest: the native and fuzz trees' runs are steps, run by the real ctest
# over their small trees; "ctest native-red-0" makes the native tree's test
# fail and ends 0 whatever ctest said (and the same for fuzz). Any other call
# is the real ctest's.
stand_in "$Work/bin/ctest" 'if [ "$1" = --test-dir ] && ! has --show-only=json-v1 "$@"; then
    case $2 in
    */native | */fuzz)
        tree=$(basename "$2")
        has --output-on-failure "$@" && has --no-tests=error "$@" && has --output-junit "$@" &&
            { [ "$tree" = fuzz ] || has -j "$@"; } || misuse "given $*"
        step "ctest $tree"
        if [ "${QUILLMOOR_FAIL_STEP:-}" = "$tree-red-0" ]; then
            QUILLMOOR_FAIL_HERE=1 "'"$RealCtest"'" "$@" >/dev/null 2>&1
            exit 0
        fi ;;
    esac
fi
exec "'"$RealCtest"'" "$@"'

# Every step, in the order test.sh takes them.
AllSteps="install-deps;build native;ctest native;build fuzz;ctest fuzz;build windows;wine 8;static-analysis $Build"

# A red run's evidence: what its last line names as failed, and the files
# of build/red-run that show it: the JUnit reports, ctest's logs and the
# declared tests of each run it made, red or green, and no other.
NoTest="none (a step failed before or after its tests: see above)"
Native="native.json native.LastTest.log native.xml"
Fuzz="fuzz.json fuzz.LastTest.log fuzz.xml"
Wine8="wine8.LastTest.log wine8.xml"
# Where the stand-in ctest step itself fails, ctest never runs the tests:
# there is a listing, but no report.
# name | the step that fails | the step it stops at | the line it must say, if any
#      | the failed tests its last line names | the files it keeps in build/red-run
Cases=(
    "all green|||||"
    "the native tests fail|ctest native|ctest native|test.sh: the native tests failed|$NoTest|native.json native.LastTest.log"
    "the native tests fail, ctest ending 0|native-red-0|ctest native|test.sh: the native tests: ctest's report holds failed tests: native_one|native_one (native)|$Native native.LastTestsFailed.log"
    "the native tree has no tests|native-empty|ctest native||$NoTest|$Native"
    "the fuzz run fails|ctest fuzz|ctest fuzz|test.sh: the fuzz tests failed|$NoTest|$Native fuzz.json fuzz.LastTest.log"
    "the fuzz run fails, ctest ending 0|fuzz-red-0|ctest fuzz|test.sh: the fuzz tests: ctest's report holds failed tests: fuzz_one|fuzz_one (fuzz)|$Native $Fuzz fuzz.LastTestsFailed.log"
    "the native build fails|build native|build native||$NoTest|"
    "the fuzz build fails|build fuzz|build fuzz||$NoTest|$Native"
    "the Windows build fails|build windows|build windows||$NoTest|$Native $Fuzz"
    "a Windows test fails|wine-red|wine 8|test.sh: the Windows tests failed under Wine 8|windows_one (wine8)|$Native $Fuzz $Wine8 wine8.LastTestsFailed.log"
    "a Windows test fails, the wrapper ending 0|wine-red-0|wine 8|test.sh: Wine 8: ctest's report holds failed tests: windows_one|windows_one (wine8)|$Native $Fuzz $Wine8 wine8.LastTestsFailed.log"
    "the Windows run leaves a test out|wine-fewer|wine 8|test.sh: Wine 8 ran 2 of the 3 tests the tree declares for it; not run: windows_two|$NoTest|$Native $Fuzz $Wine8"
    "static analysis fails|static-analysis $Build|static-analysis $Build|test.sh: static analysis failed|$NoTest|$Native $Fuzz $Wine8 static-analysis.log"
    "static analysis ends 0 saying nothing|static-analysis-silent|static-analysis $Build|test.sh: static analysis ended 0, but never said 'engine folder: no Windows header'|$NoTest|$Native $Fuzz $Wine8 static-analysis.log"
)

for k in "${!Cases[@]}"; do
    IFS='|' read -r name failing reached message failed kept <<<"${Cases[$k]}"
    rm -rf "$Log" "$Work/misuse"
    # The build folder of the case before, red or green: each run clears the
    # evidence of the last.
    mkdir -p "$Build"
    find "$Build" -mindepth 1 -maxdepth 1 ! -name red-run -exec rm -rf {} +
    status=0
    env PATH="$Work/bin:$PATH" QUILLMOOR_WINE=8 QUILLMOOR_BUILD_DIR="$Build" QUILLMOOR_FAIL_STEP="$failing" \
        bash "$Copy/scripts/test.sh" >"$Work/out$k" 2>"$Work/err$k" </dev/null || status=$?
    steps=$(paste -sd ';' "$Log" 2>/dev/null)
    said="$(tr '\n' ';' <"$Work/err$k" | tail -c 600)"
    [ ! -e "$Work/misuse" ] || fail "$name: a step was called as test.sh must not call it: $(tr '\n' ';' <"$Work/misuse")"
    if [ -z "$failing" ]; then
        expect_eq "$name: status" 0 "$status"
        expect_eq "$name: the steps taken" "$AllSteps" "$steps"
        expect_eq "$name: the record's last line" "passed: all" "$(tail -n1 "$Build/test-verdict.txt" 2>/dev/null)"
        expect "$name: a green run left the evidence of a red one" [ ! -e "$Build/red-run" ]
        continue
    fi
    [ "$status" -ne 0 ] || fail "$name: test.sh ended with 0 (steps taken: $steps)"
    # The failing step was reached and was the last one taken, so that
    # failure is what the status says.
    expect_eq "$name: the last step taken" "$reached" "${steps##*;}"
    if [ -n "$message" ]; then
        grep -qxF "$message" "$Work/err$k" || fail "$name: no line '$message'; it said: $said"
    fi
    ! grep -qxF "passed: all" "$Build/test-verdict.txt" 2>/dev/null || fail "$name: the record says every step passed"
    # Its last lines name the evidence's folder and the failed tests, and
    # the folder holds what shows the failure, and nothing of a run before.
    expect_eq "$name: the last lines" \
        "test.sh: the run is red; its reports and ctest's logs are in $Build/red-run;test.sh: failed tests: $failed" \
        "$(tail -n 2 "$Work/err$k" | paste -sd ';')"
    expect_eq "$name: the files in build/red-run" "$(printf '%s\n' $kept summary.txt | sort | paste -sd ' ')" \
        "$(ls "$Build/red-run" 2>/dev/null | sort | paste -sd ' ')"
done

# .ci/run's verdict has two witnesses too: the test command's status, and
# its record of the steps it passed. A stand-in test command writes the
# record each case gives ("\n" between its lines) and ends
# with the case's status.
CiCopy=$Work/ci
mkdir -p "$CiCopy/scripts" "$CiCopy/.ci"
cp "$Source/.ci/run" "$CiCopy/.ci/run"
stand_in "$CiCopy/scripts/test.sh" '[ $# -eq 0 ] || misuse "given $*"
mkdir -p "$QUILLMOOR_BUILD_DIR"
[ -z "$QUILLMOOR_RECORD" ] || printf "%b\\n" "$QUILLMOOR_RECORD" >"$QUILLMOOR_BUILD_DIR/test-verdict.txt"
exit "$QUILLMOOR_ENDS"'
Full="steps: native tests;fuzz tests"
# name | what the test command records | its status | .ci/run's status | what
# it must say | the record an earlier run left, if any
Passed="passed: native tests\npassed: fuzz tests"
Short="the test command ended with 0, but its record does not show every step passed ("
CiCases=(
    "every step passed|$Full\n$Passed\npassed: all|0|0|.ci/run: every step passed: native tests, fuzz tests"
    "the command ends 1 over a full record|$Full\n$Passed\npassed: all|1|1|"
    "the command ends 0 with no record||0|1|.ci/run: the test command ended with 0 but left no record of its steps"
    "the command ends 0 before its last step|$Full\npassed: native tests|0|1|not passed: fuzz tests"
    "the command ends 0 with a step not passed|$Full\npassed: native tests\npassed: all|0|1|not passed: fuzz tests"
    "every step passed, but not the last line|$Full\n$Passed|0|1|$Short"
    "a record that names no steps|passed: all|0|1|$Short"
    "a record with two lists of steps|$Full\n$Full\n$Passed\npassed: all|0|1|$Short"
    "the command ends 0 with no record, over an earlier green one||0|1|left no record of its steps|$Full\n$Passed\npassed: all"
)
for k in "${!CiCases[@]}"; do
    IFS='|' read -r name record ends expected message before <<<"${CiCases[$k]}"
    rm -rf "$Work/misuse" "$Work/cibuild"
    if [ -n "$before" ]; then
        mkdir -p "$Work/cibuild"
        printf '%b\n' "$before" >"$Work/cibuild/test-verdict.txt"
    fi
    status=0
    QUILLMOOR_BUILD_DIR="$Work/cibuild" QUILLMOOR_RECORD=$record QUILLMOOR_ENDS=$ends \
        bash "$CiCopy/.ci/run" >"$Work/ciout$k" 2>&1 </dev/null || status=$?
    expect_eq ".ci/run, $name: status" "$expected" "$status"
    [ -z "$message" ] || grep -qF "$message" "$Work/ciout$k" ||
        fail ".ci/run, $name: no '$message'; it said: $(tr '\n' ';' <"$Work/ciout$k")"
    [ ! -e "$Work/misuse" ] || fail ".ci/run, $name: $(tr '\n' ';' <"$Work/misuse")"
done
finish
