#!/usr/bin/env bash
# The headless half of the demo, run inside scripts/with-wine.sh:
#   demo-headless.sh SCR OUTPUT_DIR
set -euo pipefail
scr=$1
out=$2
frames="$out/frames"
rm -rf "$frames"
mkdir -p "$frames"

wine "$scr" /s &
saver=$!

found=
for _ in $(seq 1 100); do
    if xdotool search --name '^Screen Saver$' >/dev/null 2>&1; then
        found=yes
        break
    fi
    sleep 0.1
done
if [ -z "$found" ]; then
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
