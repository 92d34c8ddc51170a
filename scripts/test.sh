#!/usr/bin/env bash
# Builds and runs every test: the native engine tests with sanitizers, then the
# Windows tree under Wine and a headless X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

jobs=$(nproc)
# The Windows tests run under each of these Wines; QUILLMOOR_WINE=8 or 10 asks
# for one only.
wines=${QUILLMOOR_WINE:-8 10}
# Wine 10 lives in a Debian 13 root in the cache folder. When it has to be made
# (once, about a minute), it is made while the native trees build; the Wine 10
# run waits for it, and tries once more and says why when it could not be made.
if [[ " $wines " == *" 10 "* ]]; then
    scripts/wine10-root.sh >/dev/null &
fi
# A separate build directory lets several runs share one checkout.
build=${QUILLMOOR_BUILD_DIR:-build}
mkdir -p "$build"

# The command's own record of its steps, a second witness beside its status
# for .ci/run: the steps it is to take, one line for each step as it passes,
# and a last line once every one has. A command that ended early with 0
# leaves a record without that line.
record=$build/test-verdict.txt
steps="native tests;fuzz tests;Windows build"
for version in $wines; do
    steps+=";Wine $version"
done
steps+=";static analysis"
echo "steps: $steps" >"$record"
passed() { echo "passed: $1" >>"$record"; }

# The three trees' flags are the presets' (CMakePresets.json); -B puts each
# tree under the chosen build directory instead of the presets' build/.
configure() {
    cmake --preset "$1" -B "$build/$1" >/dev/null
}

# A red run keeps its evidence in one folder under the build directory, which
# each run empties as it starts: the JUnit reports and ctest's logs of the
# runs it made (the failing one among them), and summary.txt, whose lines
# the command also prints last: the folder, and the tests that failed.
evidence=$build/red-run
rm -rf "$evidence"
run_reports=$(mktemp -d)
# ctest leaves a log of a run before where this one writes none
# (LastTestsFailed.log after a green run): only those newer than this are the run's.
touch "$run_reports/.started"
ran_trees=()
windows_runs=no
keep_evidence() {
    local status=$? tree version
    if [ "$status" -ne 0 ]; then
        mkdir -p "$evidence"
        cp "$run_reports"/* "$evidence"/ 2>/dev/null || true
        for tree in "${ran_trees[@]}"; do
            copy_ctest_logs "$build/$tree" "$tree"
        done
        if [ "$windows_runs" = yes ]; then
            for version in $wines; do
                copy_ctest_logs "$(windows_tests "$version")" "wine$version"
            done
        fi
        python3 - "$root/scripts" "$(realpath "$evidence")" <<'EOF' | tee "$evidence/summary.txt" >&2 || true
import glob, os, sys
sys.dont_write_bytecode = True  # nothing written into the checkout
sys.path.insert(0, sys.argv[1])
from ctest_report import read_report

evidence = sys.argv[2]
failed = []
for report in sorted(glob.glob(f"{evidence}/*.xml")):
    label = os.path.basename(report)[:-len(".xml")]
    failed += [f"{name} ({label})" for name in sorted(read_report(report)[1])]
print(f"test.sh: the run is red; its reports and ctest's logs are in {evidence}")
print("test.sh: failed tests: " + (", ".join(failed) or "none (a step failed before or after its tests: see above)"))
EOF
    fi
    rm -rf "$run_reports"
}
# ctest's logs of a run, LastTest.log with each test's command and output
# whole, and LastTestsFailed.log, as NAME.LastTest.log and so on.
copy_ctest_logs() {  # copy_ctest_logs TEST_DIR NAME
    local log
    for log in "$1"/Testing/Temporary/LastTest*.log; do
        [ ! "$log" -nt "$run_reports/.started" ] || cp "$log" "$evidence/$2.$(basename "$log")" || true
    done
}
trap keep_evidence EXIT
# The test presets' options, given to ctest by hand: with a preset, ctest
# reads the preset's own build/ tree whatever --test-dir says, so a run in
# another build directory would run another tree's tests, or none. Each run
# has two witnesses, as the Windows runs have (scripts/wine-verdicts.sh): its
# status, and ctest's own report of it (scripts/ctest_report.py), which must
# hold every test the tree declares and no failure.
tree_tests() {  # tree_tests TREE CTEST_ARGUMENTS...
    local tree=$1
    shift
    ran_trees+=("$tree")
    ctest --test-dir "$build/$tree" --show-only=json-v1 >"$run_reports/$tree.json" || true
    if ! ctest --test-dir "$build/$tree" --output-on-failure --no-tests=error \
        --output-junit "$run_reports/$tree.xml" "$@"; then
        echo "test.sh: the $tree tests failed" >&2
        exit 1
    fi
    python3 scripts/ctest_report.py "the $tree tests" "$run_reports/$tree.json" "$run_reports/$tree.xml" || exit 1
    passed "$tree tests"
}

configure native
cmake --build "$build/native" -j "$jobs"
tree_tests native -j "$jobs"

# The command-line scan under libFuzzer: its own tree, built with clang. A
# fuzz tree configured from tests/fuzz itself, as it once was, cannot be
# reconfigured from the top; it holds nothing but build products.
if grep -qs '^CMAKE_HOME_DIRECTORY:INTERNAL=.*/tests/fuzz$' "$build/fuzz/CMakeCache.txt"; then
    rm -rf "${build:?}/fuzz"
fi
configure fuzz
cmake --build "$build/fuzz" -j "$jobs"
tree_tests fuzz

configure windows
cmake --build "$build/windows" -j "$jobs"
passed "Windows build"

# The Windows tests under each Wine, side by side. Each run has its own X
# server, prefix and ctest Testing/ folder: Wine 8's in the Windows tree, as
# ever, and Wine 10's in a folder inside it (inside, so that the copy of the
# source for a second build leaves it out). Each line a run prints starts with
# its Wine. The checks that use no Wine run once, in the first run; each run
# must run all the tests the tree declares for it (scripts/wine-verdicts.sh).
source scripts/windows-tests.sh
source scripts/wine-verdicts.sh
wine10_tests=$build/windows/wine10
windows_test_folder "$build/windows" "$wine10_tests"
windows_tests() {  # windows_tests VERSION: the test folder of that Wine's run
    if [ "$1" = 8 ]; then echo "$build/windows"; else echo "$wine10_tests"; fi
}
run_under_wine() {  # run_under_wine VERSION REPORT CTEST_ARGUMENTS...
    local version=$1 report=$2 tests
    shift 2
    tests=$(windows_tests "$version")
    QUILLMOOR_WINE=$version scripts/with-wine.sh "$tests/wineprefix" \
        ctest --test-dir "$tests" "${WindowsTestOptions[@]}" -j "$jobs" --output-junit "$report" "$@" 2>&1 |
        sed -u "s/^/[Wine $version] /"
}
windows_runs=yes
KeptReports=$run_reports
# shellcheck disable=SC2086 # one word for each Wine
run_under_wines "$build/windows" run_under_wine $wines || exit 1
for version in $wines; do
    passed "Wine $version"
done

# clang-tidy and cppcheck over the tree; needs the trees built above. Its
# second witness is what it says: each of its three checks says it is clean.
analysis=$run_reports/static-analysis.log
if ! bash scripts/static-analysis.sh "$build" | tee "$analysis"; then
    echo "test.sh: static analysis failed" >&2
    exit 1
fi
for clean in "engine folder: no Windows header" "clang-tidy: clean" "cppcheck: clean"; do
    grep -qxF "$clean" "$analysis" || { echo "test.sh: static analysis ended 0, but never said '$clean'" >&2; exit 1; }
done
passed "static analysis"
echo "passed: all" >>"$record"
