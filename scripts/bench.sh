#!/usr/bin/env bash
# Runs every benchmark and prints its figures: frame drawing natively (Google
# Benchmark) and in the i686 build under Wine, then the CPU time of the running
# saver: the shipped saver and the build that keeps the 8-bit section, on the
# screens and under the Wines of bench/saver_cpu.sh, and the shipped and
# plain-loop builds full screen at 1920 x 1080 x 24 under Wine 8. Not part of
# scripts/test.sh: tests never time anything. QUILLMOOR_BUILD_DIR picks the
# build directory, as for the tests; QUILLMOOR_SAVER_SECONDS the measured
# interval of each saver run; the QUILLMOOR_SAVER_ variables of
# bench/saver_cpu.sh its screens, Wines and rounds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

jobs=$(nproc)
build=${QUILLMOOR_BUILD_DIR:-build}/bench
seconds=${QUILLMOOR_SAVER_SECONDS:-10}

# No sanitizers here: they would time themselves, not the renderer.
cmake -S . -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMOOR_TESTS=OFF >/dev/null
cmake --build "$build/native" -j "$jobs" --target frame_bench conversion_bench
echo "== Frame drawing, native build"
"$build/native/bench/frame_bench" --benchmark_color=false
echo "== The conversion into the screen's format, native build"
"$build/native/bench/conversion_bench" --benchmark_color=false

# The tests' tree too, for frame_match, which tells the running saver's frames.
cmake -S . -B "$build/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DQUILLMOOR_PLAIN_SAVER=ON >/dev/null
cmake --build "$build/windows" -j "$jobs" --target frame_bench_wine quillmoor quillmoor_indexed quillmoor_plain \
    frame_match
echo "== Frame drawing, i686 build under Wine"
# A prefix of its own: the tests' prefix may be in use by a test run, whose lock
# would stop this one.
scripts/with-wine.sh "$build/bench/wineprefix" wine "$build/windows/bench/frame_bench_wine.exe"

frame_match=$build/windows/tests/fixtures/frame_match.exe
echo "== Running saver, full screen: the screen's own format against the 8-bit section"
bench/saver_cpu.sh "$seconds" "$frame_match" "$build/windows/quillmoor.scr" "$build/windows/quillmoor_indexed.scr"
echo "== Running saver, full screen: the engine's drawing against the plain loop"
QUILLMOOR_SAVER_SCREENS=1920x1080x24 QUILLMOOR_SAVER_WINES=8 \
    bench/saver_cpu.sh "$seconds" "$frame_match" "$build/windows/quillmoor.scr" "$build/windows/quillmoor_plain.scr"
