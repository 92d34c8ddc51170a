#!/usr/bin/env bash
# Builds quillmoor.scr and runs it full screen under Wine.
# With a display, it runs there until you press a key or move the mouse.
# Without one, it runs in a headless X server of its own, saves a screenshot
# and a short animation, closes the saver with a key press and reports the
# exit code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

build=${QUILLMOOR_BUILD_DIR:-build}/demo
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DQUILLMOOR_TESTS=OFF -DQUILLMOOR_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target quillmoor
scr="$build/quillmoor.scr"
echo "demo: built $scr"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    export WINEPREFIX
    WINEPREFIX=$(realpath -m "$build/wineprefix")
    export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
    if [ ! -d "$WINEPREFIX" ]; then
        wineboot -i >/dev/null 2>&1
    fi
    echo "demo: running full screen on $DISPLAY; press a key or move the mouse to end it"
    set +e
    wine "$scr" /s
    status=$?
    set -e
    wineserver -k >/dev/null 2>&1 || true
    echo "demo: quillmoor.scr ended with exit code $status"
    exit 0
fi

echo "demo: no display; running in a headless X server"
QUILLMOOR_SCREEN=${QUILLMOOR_SCREEN:-640x480x24} \
    scripts/with-wine.sh "$build/wineprefix" scripts/demo-headless.sh "$scr" "$build"
