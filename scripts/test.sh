#!/usr/bin/env bash
# Builds and runs every test: the native engine tests with sanitizers, then the
# Windows tree under Wine and a headless X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

jobs=$(nproc)
# A separate build directory lets several runs share one checkout.
build=${QUILLMOOR_BUILD_DIR:-build}

# The three trees' flags are the presets' (CMakePresets.json); -B puts each
# tree under the chosen build directory instead of the presets' build/.
configure() {
    cmake --preset "$1" -B "$build/$1" >/dev/null
}

configure native
cmake --build "$build/native" -j "$jobs"
ctest --preset native --test-dir "$build/native" -j "$jobs"

# The command-line scan under libFuzzer: its own tree, built with clang. A
# fuzz tree configured from tests/fuzz itself, as it once was, cannot be
# reconfigured from the top; it holds nothing but build products.
if grep -qs '^CMAKE_HOME_DIRECTORY:INTERNAL=.*/tests/fuzz$' "$build/fuzz/CMakeCache.txt"; then
    rm -rf "${build:?}/fuzz"
fi
configure fuzz
cmake --build "$build/fuzz" -j "$jobs"
ctest --preset fuzz --test-dir "$build/fuzz"

configure windows
cmake --build "$build/windows" -j "$jobs"
scripts/with-wine.sh "$build/windows/wineprefix" \
    ctest --preset windows --test-dir "$build/windows" -j "$jobs"

# clang-tidy and cppcheck over the tree; needs the trees built above.
bash scripts/static-analysis.sh "$build"
