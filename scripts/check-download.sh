#!/usr/bin/env bash
# Checks a downloaded release against the source of this clone, checked out
# at the release's tag: builds the release, then shows that the download's
# saver without its signature is that build byte for byte, that the published
# detached signature attached to that build gives the download's saver
# exactly, that the signature verifies over those bytes, and that it was made
# at the release's time. The chain is checked against CA_FILE when one is
# given (it must hold the timestamp authority's root too, when the release is
# timestamped), else against the system's certificates.
#   scripts/check-download.sh ZIP [CA_FILE]
# Ends 0 when every step passed; otherwise 1, with one line "FAILED: STEP:
# WHY" naming the step. A test gives it a saver already built:
#   scripts/check-download.sh --built SAVER ZIP [CA_FILE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

built=
if [ "${1-}" = --built ]; then
    built=$2
    shift 2
fi
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    sed -n '2,/^set /p' "$0" | sed '$d' >&2
    exit 2
fi
zip=$(realpath "$1")
ca=${2:+$(realpath "$2")}

failed() {  # failed STEP WHY [DETAILS]
    [ -z "${3-}" ] || printf '%s\n' "$3" >&2
    echo "FAILED: $1: $2"
    exit 1
}
passed() { echo "ok: $*"; }

version=$(osslsigncode --version 2>/dev/null | sed -n '1s/^osslsigncode \([0-9]*\.[0-9]*\).*/\1/p' || true)
if [ -z "$version" ] || [ "$(printf '%s\n' 2.9 "$version" | sort -V | head -n1)" != 2.9 ]; then
    failed "tools" "osslsigncode 2.9 or later is needed (found ${version:-none}); scripts/install-deps.sh installs it"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-check-download.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The download as a user unpacks it, its own sums first.
mkdir "$work/download"
unzip -q "$zip" -d "$work/download" 2>"$work/unzip.log" ||
    failed "unpacking" "$zip is not a ZIP that unzip reads" "$(cat "$work/unzip.log")"
saver=$work/download/quillmoor.scr
signature=$work/download/quillmoor.scr.p7s
[ -f "$saver" ] || failed "unpacking" "$zip holds no quillmoor.scr"
sums=$( (cd "$work/download" && sha256sum -c --strict SHA256SUMS) 2>&1) ||
    failed "sums" "the ZIP's SHA256SUMS do not match its files" "$sums"
passed "the ZIP's SHA256SUMS match its files"

# The release as this clone builds it.
if [ -z "$built" ]; then
    echo "building the release from $root (about a minute)"
    if ! { cmake -S "$root" --preset release -B "$work/build" &&
        cmake --build "$work/build" -j "$(nproc)"; } >"$work/build.log" 2>&1; then
        failed "build" "the release build from $root failed" "$(tail -n 30 "$work/build.log")"
    fi
    built=$work/build/quillmoor.scr
fi

first_difference() { cmp "$1" "$2" 2>&1 | sed -n '1s/.*differ: //p;1s/.*EOF on/EOF on/p' | head -n1; }

if [ ! -f "$signature" ]; then
    cmp -s "$saver" "$built" ||
        failed "the unsigned saver" "the download's saver is not this build's ($(first_difference "$saver" "$built"))"
    passed "the download is unsigned, and its saver is this build's, byte for byte"
    exit 0
fi

# 1. The download without its signature is the build.
osslsigncode remove-signature -in "$saver" -out "$work/stripped.scr" >"$work/remove.log" 2>&1 ||
    failed "removing the signature" "osslsigncode could not remove the download's signature" "$(cat "$work/remove.log")"
cmp -s "$work/stripped.scr" "$built" ||
    failed "the saver without its signature" \
        "the download's saver without its signature is not this build ($(first_difference "$work/stripped.scr" "$built"))"
passed "the download's saver without its signature is this build, byte for byte"

# 2. The published signature on the build is the download. Attaching checks
# the chain against the system's certificates too, and ends 1 where they do
# not hold its root; the bytes it wrote are what this step judges, the next
# step the chain.
osslsigncode attach-signature -sigin "$signature" -in "$built" -out "$work/attached.scr" >"$work/attach.log" 2>&1 || true
[ -f "$work/attached.scr" ] ||
    failed "attaching the signature" "osslsigncode could not attach quillmoor.scr.p7s to this build" "$(cat "$work/attach.log")"
cmp -s "$work/attached.scr" "$saver" ||
    failed "the published signature" \
        "quillmoor.scr.p7s attached to this build is not the download's saver ($(first_difference "$work/attached.scr" "$saver"))"
passed "quillmoor.scr.p7s attached to this build gives the download's saver exactly"

# 3. The signature verifies over those bytes.
trust=() against="the system's certificates"
[ -z "$ca" ] || trust=(-CAfile "$ca" -TSA-CAfile "$ca") against=$ca
osslsigncode verify -in "$saver" "${trust[@]}" >"$work/verify.log" 2>&1 ||
    failed "verifying" "the signature does not verify against $against" \
        "$(grep -iE 'verif|error|failed' "$work/verify.log" || cat "$work/verify.log")"
passed "the signature verifies against $against"

# 4. The signature was made at the release's time, the one its ZIP's entries
# carry (SOURCE_DATE_EPOCH when set, else the commit's, to the even second),
# as the release's own script reckons it.
signed_at=$(sed -n 's/^[[:space:]]*Signing time: //p' "$work/verify.log" | head -n1)
signed_seconds=$(date -u -d "$signed_at" +%s 2>/dev/null) ||
    failed "the signing time" "the signature carries no signing time that can be read (${signed_at:-none})"
release=$(python3 "$root/cmake/release_zip.py" --entry-time "$root")
[ "$signed_seconds" -eq "$release" ] ||
    failed "the signing time" "the saver was signed at $(date -u -d "@$signed_seconds" '+%F %T') UTC, not at the release's time, $(date -u -d "@$release" '+%F %T') UTC"
passed "signed at the release's time, $(date -u -d "@$release" '+%F %T') UTC"
echo "the download is this source's release, signed"
