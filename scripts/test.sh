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

cmake -S . -B "$build/native" -G Ninja -DQUILLMOOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build/native" -j "$jobs"
ctest --test-dir "$build/native" -j "$jobs" --output-on-failure

# The command-line scan under libFuzzer: its own tree, built with clang.
cmake -S tests/fuzz -B "$build/fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build/fuzz" -j "$jobs"
ctest --test-dir "$build/fuzz" --output-on-failure

cmake -S . -B "$build/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build "$build/windows" -j "$jobs"
scripts/with-wine.sh "$build/windows/wineprefix" \
    ctest --test-dir "$build/windows" -j "$jobs" --output-on-failure --timeout 120

# clang-tidy and cppcheck over the tree; needs the trees built above.
bash scripts/static-analysis.sh "$build"
