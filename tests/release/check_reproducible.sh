#!/usr/bin/env bash
# Builds quillmoor.scr and the release ZIP twice and checks that both builds
# give the same bytes, as anyone who rebuilds a release from its commit must
# get: the first from this checkout, the second from a copy of it in a folder
# whose name has blanks and a comma, each into a fresh build folder of another
# name, one after the other.
# The tests judge the Windows tree's saver, and users get the release's: the
# first build's saver, and the one in its ZIP, must be TESTED_SAVER's bytes.
# Then one throwaway key signs both builds' releases, which must be the same
# signed ZIP, and the download check (scripts/check-download.sh), which builds
# the release once more from this checkout, must take the first.
#   check_reproducible.sh WORK_DIR JOBS TESTED_SAVER
# It compares two builds made elsewhere, each a folder holding quillmoor.scr
# and package/ with the ZIP, as a test gives it builds that differ, and holds
# one such build against a tested saver:
#   check_reproducible.sh --compare FIRST SECOND
#   check_reproducible.sh --tested TESTED_SAVER BUILD
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)

# only_zip BUILD: the path of BUILD's one release ZIP; says so and fails when
# there is not exactly one.
only_zip() {
    local zips
    shopt -s nullglob
    zips=("$1"/package/*.zip)
    shopt -u nullglob
    if [ ${#zips[@]} -ne 1 ]; then
        echo "expected one ZIP in $1/package, found ${#zips[@]}" >&2
        return 1
    fi
    echo "${zips[0]}"
}

# compare_builds FIRST SECOND: the saver and the ZIP of FIRST have the same
# bytes in SECOND; says which differ, and where.
compare_builds() {
    local first=$1 second=$2 zip file status=0
    zip=$(only_zip "$first") || return 1
    for file in quillmoor.scr "package/$(basename "$zip")"; do
        if cmp -s "$first/$file" "$second/$file"; then
            echo "same bytes: $file, sha256 $(sha256sum <"$first/$file" | cut -d' ' -f1)"
        else
            echo "$file differs between $first and $second: $(cmp -l "$first/$file" "$second/$file" 2>&1 | wc -l) bytes;" \
                "first offsets (1-based, octal bytes):" >&2
            { cmp -l "$first/$file" "$second/$file" 2>&1 || true; } | head -5 >&2 || true
            status=1
        fi
    done
    return "$status"
}

# released_is_tested TESTED BUILD: BUILD's saver and the one in its ZIP are
# TESTED's bytes; says which is not.
released_is_tested() {
    local tested=$1 build=$2 zip status=0
    zip=$(only_zip "$build") || return 1
    if cmp -s "$tested" "$build/quillmoor.scr"; then
        echo "the released saver is the tested one: $build/quillmoor.scr"
    else
        echo "the released saver $build/quillmoor.scr is not the tested $tested" >&2
        status=1
    fi
    if unzip -p "$zip" quillmoor.scr 2>/dev/null | cmp -s - "$tested"; then
        echo "the ZIP's saver is the tested one: $zip"
    else
        echo "quillmoor.scr in $zip is not the tested $tested" >&2
        status=1
    fi
    return "$status"
}

# signed_releases FIRST SECOND: both builds' releases signed, as cpack signs
# them with the key with_throwaway_key.sh gives, into BUILD/signed; the same
# bytes from both, and a download check of the first that passes.
signed_releases() {
    local build status=0
    for build in "$1" "$2"; do
        mkdir -p "$build/signed"
        # The copy has no history: the second takes the commit's time as its build did.
        if ! env "${copy_env[@]}" cpack --config "$build/CPackConfig.cmake" -B "$build/signed/package" \
            >"$build/signed.log" 2>&1; then
            cat "$build/signed.log" >&2
            echo "the signed release of $build failed" >&2
            return 1
        fi
        unzip -p "$build"/signed/package/*.zip quillmoor.scr >"$build/signed/quillmoor.scr"
    done
    echo "signed with one throwaway key:"
    compare_builds "$1/signed" "$2/signed" || status=1
    if ! (unset SOURCE_DATE_EPOCH && bash "$source/scripts/check-download.sh" "$1"/signed/package/*.zip \
        "$QUILLMOOR_TEST_CA") >"$1/check-download.log" 2>&1; then
        cat "$1/check-download.log" >&2
        echo "the download check refused the signed release of $1" >&2
        status=1
    fi
    tail -n 1 "$1/check-download.log"
    return "$status"
}

case ${1-} in
--signed)
    copy_env=("${@:4}")
    signed_releases "$2" "$3"
    exit
    ;;
--compare)
    compare_builds "$2" "$3"
    exit
    ;;
--tested)
    released_is_tested "$2" "$3"
    exit
    ;;
esac
work=$1
jobs=$2
tested=$(realpath "$3")

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
copy="$work/source b, c"
first="$work/first"
second="$work/build d, e"

# Everything a build reads, without the history, build trees (any folder
# holding a CMake cache) and this test's own folder.
excludes=(--exclude=./.git --exclude-tag-all=CMakeCache.txt)
case $work in
"$source"/*) excludes+=("--exclude=./${work#"$source"/}") ;;
esac
mkdir -p "$copy"
tar -C "$source" "${excludes[@]}" -cf - . | tar -C "$copy" -xf -

# The copy has no history to date the ZIP's entries by; it is given the
# commit's time, which the first build reads from the checkout itself.
copy_env=(-u SOURCE_DATE_EPOCH)
if committed=$(git -C "$source" log -1 --format=%ct 2>/dev/null); then
    copy_env=(SOURCE_DATE_EPOCH="$committed")
fi

# Only what the release needs (the release preset: no tests, no benchmarks).
build_release() {
    local from=$1 into=$2
    shift 2
    {
        env "$@" cmake -S "$from" --preset release -B "$into" &&
            env "$@" cmake --build "$into" -j "$jobs" &&
            env "$@" cpack --config "$into/CPackConfig.cmake" -B "$into/package"
    } >"$into.log" 2>&1 || {
        cat "$into.log" >&2
        echo "the release build in $into failed" >&2
        exit 1
    }
}

build_release "$source" "$first" -u SOURCE_DATE_EPOCH
build_release "$copy" "$second" "${copy_env[@]}"

status=0
compare_builds "$first" "$second" || status=1
released_is_tested "$tested" "$first" || status=1
bash "$source/tests/release/with_throwaway_key.sh" bash "$0" --signed "$first" "$second" "${copy_env[@]}" || status=1
exit "$status"
