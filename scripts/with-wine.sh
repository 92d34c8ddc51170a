#!/usr/bin/env bash
# Runs a command with a Wine prefix and a headless X server of its own:
#   scripts/with-wine.sh PREFIX_DIR COMMAND...
# The prefix is made anew (32-bit, no add-on installers), the X server is an
# Xvfb on a free display, and both are stopped afterwards: only the wineserver
# of this prefix and the Xvfb started here, never anyone else's.
set -euo pipefail

prefix_dir=$1
shift

export WINEPREFIX
WINEPREFIX=$(realpath -m "$prefix_dir")
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
export QUILLMOOR_SCREEN=${QUILLMOOR_SCREEN:-1024x768x24}

xvfb_pid=
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

# Xvfb picks a free display itself and reports it, so parallel runs never race
# for the same number.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 "$QUILLMOOR_SCREEN" -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
    if [ -s "$display_file" ]; then
        break
    fi
    sleep 0.1
done
export DISPLAY=":$(head -n1 "$display_file" | tr -d '[:space:]')"
rm -f "$display_file"
for _ in $(seq 1 100); do
    if xdpyinfo >/dev/null 2>&1; then
        break
    fi
    sleep 0.1
done

rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
wineboot -i >/dev/null 2>&1
wineserver -w
# Keep one wineserver up for the whole run instead of one per test process,
# and start its background programs here: started by a test, they would
# inherit that test's output pipe and keep it open after the test ends.
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

set +e
"$@"
status=$?
set -e
exit "$status"
