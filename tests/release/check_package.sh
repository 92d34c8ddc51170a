#!/usr/bin/env bash
# Builds the release ZIP with cpack and checks it as a user or a mirror would:
# exactly the saver, the read-me and their SHA-256 sums (and, in a signed
# release, the saver's detached signature), at the top of the archive and in a
# fixed order; the sums right after unpacking; and nothing in an entry that
# differs between builds (extra fields, modes, times). A signed saver is the
# built one once its signature is removed, and the detached signature attached
# to the built one gives it again.
#   check_package.sh BUILD_DIR OUTPUT_DIR
# It checks a ZIP made elsewhere against a saver, as a test gives it broken
# ones, with the time every entry must carry:
#   check_package.sh --zip ZIP SAVER TIME WORK_DIR
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
python=/usr/bin/python3
status=0

fail() {
    echo "$*" >&2
    status=1
}

# check_zip LABEL ZIP SAVER TIME WORK_DIR: the ZIP holds exactly SAVER, the
# read-me and their sums (SAVER signed and its signature, in a signed
# release), each entry dated TIME; it is unpacked in WORK_DIR.
check_zip() {
    local label=$1 zip=$2 saver=$3 expected_time=$4 work=$5
    # In the archive's own order: a fixed order is part of the same bytes.
    local listed expected summed=(README.txt quillmoor.scr) signed=no
    listed=$(unzip -Z1 "$zip")
    if grep -qx quillmoor.scr.p7s <<<"$listed"; then
        signed=yes
        summed+=(quillmoor.scr.p7s)
    fi
    expected=$(printf '%s\n' README.txt SHA256SUMS quillmoor.scr)
    [ "$signed" = no ] || expected+=$'\n'quillmoor.scr.p7s
    if [ "$listed" != "$expected" ]; then
        fail "$label: $zip lists:"$'\n'"$listed"$'\n'"expected:"$'\n'"$expected"
        return
    fi

    # The archived saver is the one just built, not a stale copy.
    if [ "$signed" = no ]; then
        if ! unzip -p "$zip" quillmoor.scr | cmp -s - "$saver"; then
            fail "$label: quillmoor.scr in $zip differs from $saver"
        fi
    else
        check_signed_saver "$label" "$zip" "$saver" "$work"
    fi

    local unpacked="$work/unpacked" sums sorted_sums
    rm -rf "$unpacked"
    mkdir -p "$unpacked"
    unzip -q "$zip" -d "$unpacked"
    if ! sums=$(cd "$unpacked" && sha256sum -c --strict SHA256SUMS 2>&1); then
        fail "$label: sha256sum -c SHA256SUMS after unpacking:"$'\n'"$sums"
    fi
    sorted_sums=$(cut -d' ' -f3- "$unpacked/SHA256SUMS")
    if [ "$sorted_sums" != "$(printf '%s\n' "${summed[@]}")" ]; then
        fail "$label: SHA256SUMS names:"$'\n'"$sorted_sums"$'\n'"expected ${summed[*]}"
    fi

    if ! "$python" - "$zip" "$expected_time" <<'PY'
import sys, zipfile
path, expected_time = sys.argv[1], sys.argv[2]
modes = {"README.txt": 0o100644, "SHA256SUMS": 0o100644, "quillmoor.scr": 0o100755, "quillmoor.scr.p7s": 0o100644}
bad = []
with zipfile.ZipFile(path) as archive:
    for entry in archive.infolist():
        when = "%04d-%02d-%02d %02d:%02d:%02d" % entry.date_time
        if when != expected_time:
            bad.append(f"{entry.filename}: time {when}, expected {expected_time}")
        if entry.extra:
            bad.append(f"{entry.filename}: {len(entry.extra)} bytes of extra fields")
        mode = entry.external_attr >> 16
        if entry.create_system != 3 or mode != modes[entry.filename]:
            bad.append(f"{entry.filename}: made on system {entry.create_system} with mode {mode:o}, "
                       f"expected 3 and {modes[entry.filename]:o}")
    if archive.comment:
        bad.append(f"archive comment {archive.comment!r}")
for line in bad:
    print(line, file=sys.stderr)
sys.exit(1 if bad else 0)
PY
    then
        fail "$label: entries of $zip differ from the fixed ones"
    fi
}

# check_signed_saver LABEL ZIP SAVER WORK_DIR: the ZIP's saver without its
# signature is SAVER, and its detached signature attached to SAVER gives it.
check_signed_saver() {
    local label=$1 zip=$2 saver=$3 work=$4
    unzip -p "$zip" quillmoor.scr >"$work/signed.scr"
    unzip -p "$zip" quillmoor.scr.p7s >"$work/signature.p7s"
    rm -f "$work/stripped.scr" "$work/attached.scr"
    osslsigncode remove-signature -in "$work/signed.scr" -out "$work/stripped.scr" >"$work/osslsigncode.log" 2>&1 || true
    if ! cmp -s "$work/stripped.scr" "$saver"; then
        fail "$label: quillmoor.scr in $zip without its signature differs from $saver"
    fi
    # Attaching also checks the chain, against the system's certificates,
    # which hold no throwaway root: the bytes it wrote are what counts here.
    osslsigncode attach-signature -sigin "$work/signature.p7s" -in "$saver" -out "$work/attached.scr" \
        >"$work/osslsigncode.log" 2>&1 || true
    if ! cmp -s "$work/attached.scr" "$work/signed.scr"; then
        fail "$label: quillmoor.scr.p7s in $zip attached to $saver is not the ZIP's quillmoor.scr"
    fi
}

if [ "${1-}" = --zip ]; then
    check_zip "$(basename "$2")" "$2" "$3" "$4" "$5"
    exit "$status"
fi
build=$1
out=$2

# The entries' time: the commit's, in UTC, unless SOURCE_DATE_EPOCH says
# otherwise; a ZIP keeps even seconds only. cpack runs in a time zone far from
# UTC, so that a ZIP dated in the build machine's local time shows.
if committed=$(git -C "$source" log -1 --format=%ct 2>/dev/null); then
    commit_time=$(date -u -d "@$((committed - committed % 2))" '+%Y-%m-%d %H:%M:%S')
else
    commit_time="1980-01-01 00:00:00"
fi
# label | SOURCE_DATE_EPOCH (empty: unset) | time every entry must carry |
# signed with a throwaway key (yes/no)
cases=(
    "from the commit||$commit_time|no"
    "from SOURCE_DATE_EPOCH, odd second|1234567891|2009-02-13 23:31:30|no"
    "before DOS dates begin|86400|1980-01-01 00:00:00|no"
    "signed, from the commit||$commit_time|yes"
)

for case in "${cases[@]}"; do
    IFS='|' read -r label epoch expected_time signed <<<"$case"
    run="$out/$(echo "$label" | tr ' ' _)"
    rm -rf "$run"
    mkdir -p "$run"
    env_args=(-u SOURCE_DATE_EPOCH TZ=XYZ-14)
    if [ -n "$epoch" ]; then
        env_args+=(SOURCE_DATE_EPOCH="$epoch")
    fi
    signing=(env -u QUILLMOOR_SIGNING_KEY)
    [ "$signed" = no ] || signing=(bash "$source/tests/release/with_throwaway_key.sh")
    if ! "${signing[@]}" env "${env_args[@]}" cpack --config "$build/CPackConfig.cmake" -B "$run" >"$run/cpack.log" 2>&1; then
        cat "$run/cpack.log" >&2
        fail "$label: cpack failed"
        continue
    fi

    shopt -s nullglob
    zips=("$run"/*.zip)
    shopt -u nullglob
    if [ ${#zips[@]} -ne 1 ]; then
        fail "$label: expected one ZIP in $run, found ${#zips[@]}"
        continue
    fi
    zip=${zips[0]}

    check_zip "$label" "$zip" "$build/quillmoor.scr" "$expected_time" "$run"
    echo "$label: $(basename "$zip"):" $(unzip -Z1 "$zip")
done
exit "$status"
