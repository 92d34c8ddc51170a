#!/usr/bin/env bash
# Makes sure the Debian 13 root that holds the second Wine (Wine 10, from
# Debian's own packages) is there and works, makes it when it is missing or
# broken, and prints its path:
#   scripts/wine10-root.sh
#   scripts/wine10-root.sh --recipe   (prints what the root is made of)
# It lives outside the checkout, in the user's cache folder, so every clone
# and build tree shares one. Making it takes about a minute and 2 GB.
# Debian's default mirror serves it, as it serves the host's packages.
# Run as root or as a user with sudo, like install-deps.sh.
set -euo pipefail

cache=${QUILLMOOR_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quillmoor}
root=$cache/debian13-wine10
# What the root is made of. A root made from another list is made again.
suite=trixie
packages=wine,wine64,wine32:i386
recipe="$suite amd64,i386 $packages"
if [ "${1:-}" = --recipe ]; then
    echo "$recipe"
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

cannot() {
    echo "wine10-root.sh: cannot make the Debian 13 root with Wine 10 in $root: $*" >&2
    exit 1
}

# The root works when its recipe is the one above and its Wine, started as
# the tests start it, says it is Wine 10. The question is asked under the lock
# that every run waits on, so it is given a minute at most: a Wine that never
# answers would otherwise hold up every run after it.
works() {
    [ -f "$root/.quillmoor-recipe" ] && [ "$(cat "$root/.quillmoor-recipe")" = "$recipe" ] &&
        QUILLMOOR_WINE10_ROOT=$root timeout 60 "$(dirname "$0")/wine10/wine" --version 2>/dev/null |
        grep -q '^wine-10\.'
}

mkdir -p "$cache"
exec 9>"$cache/debian13-wine10.lock"
# Another run may be making it right now; the lock makes this one wait for it.
flock 9

if works; then
    echo "$root"
    exit 0
fi

for tool in mmdebstrap bwrap; do
    command -v "$tool" >/dev/null || cannot "$tool is not installed (scripts/install-deps.sh installs it)"
done
# Found here, since sudo looks on a path of its own.
mmdebstrap=$(command -v mmdebstrap)

echo "wine10-root.sh: making the Debian 13 root with Wine 10 in $root (about a minute, once)" >&2
"${sudo_cmd[@]}" rm -rf "$root" "$root.new"
log=$cache/debian13-wine10.log
if ! "${sudo_cmd[@]}" "$mmdebstrap" --variant=apt --architectures=amd64,i386 --include="$packages" \
    "$suite" "$root.new" </dev/null >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    "${sudo_cmd[@]}" rm -rf "$root.new"
    cannot "mmdebstrap failed (the whole log is $log)"
fi
echo "$recipe" | "${sudo_cmd[@]}" tee "$root.new/.quillmoor-recipe" >/dev/null
"${sudo_cmd[@]}" mv "$root.new" "$root"
works || cannot "its Wine does not start: scripts/wine10/wine --version does not print wine-10"
echo "$root"
