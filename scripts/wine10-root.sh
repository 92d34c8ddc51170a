#!/usr/bin/env bash
# Makes sure the Debian 13 root that holds the second Wine (Wine 10, from
# Debian's own packages) is there and works, makes it when it is missing or
# broken, and prints its path:
#   scripts/wine10-root.sh
#   scripts/wine10-root.sh --recipe   (prints what the root is made of)
#   scripts/wine10-root.sh --lock     (prints the path of the users' lock)
#   scripts/wine10-root.sh --held     (the caller opened that lock on fd 8)
# Two locks: one check or making at a time (debian13-wine10.lock, taken
# exclusively), and the users' lock, which every run that uses the root holds
# shared for as long as it runs (scripts/with-wine.sh, through --held, keeps
# the shared lock this script takes on its fd 8). The root is removed and
# made again only under the users' lock taken exclusively, which waits until
# no other run holds it: a check that fails or hangs in one run never takes
# the root away from another, and the runs that come meanwhile wait for it.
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
lock=$cache/debian13-wine10.lock
users=$cache/debian13-wine10.users
case ${1:-} in
--recipe)
    echo "$recipe"
    exit 0
    ;;
--lock)
    echo "$users"
    exit 0
    ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

cannot() {
    echo "wine10-root.sh: cannot make the Debian 13 root with Wine 10 in $root: $*" >&2
    exit 1
}

# The root works when its recipe is the one above and its Wine, started as
# the tests start it, says it is Wine 10. The question is asked under the
# lock that every check waits on, so that Wine gets a minute at most, and
# neither lock nor a pipe is handed to it: a process of it left behind
# (bubblewrap's own, once seen sleeping with its parent gone) would otherwise
# hold up every run after this one.
works() {
    [ -f "$root/.quillmoor-recipe" ] && [ "$(cat "$root/.quillmoor-recipe")" = "$recipe" ] || return 1
    local answer status=0
    answer=$(mktemp)
    QUILLMOOR_WINE10_ROOT=$root timeout 60 "$(dirname "$0")/wine10/wine" --version \
        </dev/null >"$answer" 2>/dev/null 9>&- 8>&- || true
    grep -q '^wine-10\.' "$answer" || status=1
    rm -f "$answer"
    return "$status"
}

mkdir -p "$cache"
exec 9>>"$lock"
[ "${1:-}" = --held ] || exec 8>>"$users"
# Another run may be checking or making it right now; this one waits for it.
flock 9

if works; then
    flock -s 8
    echo "$root"
    exit 0
fi
# Broken or missing: it is made again once every run that uses it has ended.
echo "wine10-root.sh: the Debian 13 root in $root does not work; waiting for every run that uses it to end" >&2
flock -x 8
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
flock -s 8
echo "$root"
