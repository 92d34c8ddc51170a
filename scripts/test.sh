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

# The three trees' flags are the presets' (CMakePresets.json); -B puts each
# tree under the chosen build directory instead of the presets' build/.
configure() {
    cmake --preset "$1" -B "$build/$1" >/dev/null
}

# The test presets' options, given to ctest by hand: with a preset, ctest
# reads the preset's own build/ tree whatever --test-dir says, so a run in
# another build directory would run another tree's tests, or none.
tree_tests() {  # tree_tests TREE CTEST_ARGUMENTS...
    local tree=$1
    shift
    ctest --test-dir "$build/$tree" --output-on-failure --no-tests=error "$@"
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
run_under_wine() {  # run_under_wine VERSION REPORT CTEST_ARGUMENTS...
    local version=$1 report=$2 tests=$build/windows
    shift 2
    [ "$version" = 8 ] || tests=$wine10_tests
    QUILLMOOR_WINE=$version scripts/with-wine.sh "$tests/wineprefix" \
        ctest --test-dir "$tests" "${WindowsTestOptions[@]}" -j "$jobs" --output-junit "$report" "$@" 2>&1 |
        sed -u "s/^/[Wine $version] /"
}
# shellcheck disable=SC2086 # one word for each Wine
run_under_wines "$build/windows" run_under_wine $wines || exit 1

# clang-tidy and cppcheck over the tree; needs the trees built above.
bash scripts/static-analysis.sh "$build"
