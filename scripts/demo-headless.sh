#!/usr/bin/env bash
# The headless half of the demo, run inside scripts/with-wine.sh:
#   demo-headless.sh SCR OUTPUT_DIR
set -euo pipefail
# shellcheck source=scripts/saver-window.sh
. "$(dirname "$0")/saver-window.sh"
scr=$1
out=$2
frames="$out/frames"
rm -rf "$frames"
mkdir -p "$frames"

wine "$scr" /s &
saver=$!

if ! wait_for_saver_window 100; then
    echo "demo: the saver window did not appear" >&2
    kill "$saver" 2>/dev/null || true
    exit 1
fi
sleep 1

import -window root "$out/quillmoor.png"
for n in $(seq -w 1 16); do
    import -window root -resize 50% "$frames/frame-$n.png"
    sleep 0.08
done
convert -delay 10 -loop 0 "$frames"/frame-*.png -layers Optimize "$out/quillmoor.gif"

xdotool key space
set +e
wait "$saver"
status=$?
set -e
echo "demo: screenshot $out/quillmoor.png"
echo "demo: animation  $out/quillmoor.gif"
echo "demo: quillmoor.scr ended with exit code $status after a key press"
