#!/usr/bin/env bash
# Builds the release ZIP with cpack and checks that it holds exactly the
# saver and the read-me, at the top of the archive.
#   check_package.sh BUILD_DIR OUTPUT_DIR
set -euo pipefail
build=$1
out=$2

rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log" >&2
    exit 1
}

shopt -s nullglob
zips=("$out"/*.zip)
if [ ${#zips[@]} -ne 1 ]; then
    echo "expected one ZIP in $out, found ${#zips[@]}" >&2
    exit 1
fi
zip=${zips[0]}

listed=$(unzip -Z1 "$zip" | sort)
expected=$(printf '%s\n' README.txt quillmoor.scr)
if [ "$listed" != "$expected" ]; then
    echo "$zip lists:" >&2
    echo "$listed" >&2
    echo "expected:" >&2
    echo "$expected" >&2
    exit 1
fi

# The archived saver is the one just built, not a stale copy.
if ! unzip -p "$zip" quillmoor.scr | cmp -s - "$build/quillmoor.scr"; then
    echo "$zip: quillmoor.scr differs from $build/quillmoor.scr" >&2
    exit 1
fi
echo "$(basename "$zip"):" $listed
