#!/usr/bin/env bash
# clang-tidy and cppcheck over the tree, with the committed configuration
# (.clang-tidy, cppcheck-suppressions.txt). Any finding fails.
#   scripts/static-analysis.sh [BUILD_DIR]
# BUILD_DIR (default $QUILLMOOR_BUILD_DIR, else build) holds the trees that
# scripts/test.sh makes: windows/, native/ and fuzz/. Their compile commands
# tell clang-tidy how each file is built; the Windows files are analysed for
# the cross target, with the cross compiler's own C++ headers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-${QUILLMOOR_BUILD_DIR:-build}}
jobs=$(nproc)
status=0

# Make sure every tree records its compile commands: the presets ask for them.
for tree in windows native fuzz; do
    cmake --preset "$tree" -B "$build/$tree" >/dev/null
done

# The project's own sources in a compile database, each file once: a file
# built in both trees is analysed as the Windows tree builds it. clang-tidy
# analyses a file once for every command that builds it, and the tests' shared
# files are built into a dozen programs, so each tree's database is cut down to
# the one command per file, in DIR/TREE, and the lines name those databases.
#   project_files DIR DATABASE...
project_files() {
    python3 - "$root" "$@" <<'PY'
import json, os, sys
root, out, databases = sys.argv[1], sys.argv[2], sys.argv[3:]
seen = set()
for database in databases:
    kept = []
    for entry in json.load(open(database)):
        path = entry["file"]
        if not path.startswith(root + "/") or "/build/" in path[len(root):] or not path.endswith(".cpp"):
            continue
        if path in seen:
            continue
        seen.add(path)
        kept.append(entry)
    tree = os.path.join(out, os.path.basename(os.path.dirname(database)))
    os.makedirs(tree, exist_ok=True)
    with open(os.path.join(tree, "compile_commands.json"), "w") as cut:
        json.dump(kept, cut)
    for entry in kept:
        print(tree + "\t" + entry["file"])
PY
}

# The cross compiler's C++ headers, for clang-tidy's view of the Windows files.
cross=i686-w64-mingw32-g++-posix
cross_headers=
while IFS= read -r dir; do
    case $dir in
    */include/c++*) cross_headers+=" --extra-arg=-isystem$dir" ;;
    esac
done < <(echo | "$cross" -xc++ -E -v - 2>&1 | sed -n '/#include <...> search starts/,/End of search/p' | sed 's/^ *//')
export QUILLMOOR_CROSS_HEADERS=$cross_headers

# pattern/engine/ is the platform-free engine: no file there may reach a
# Windows header, not even behind a condition that only the Windows tree
# takes, which the native build cannot see. So each file is preprocessed as
# the cross compiler sees it. Every Windows header that compiles on its own
# defines WINAPI; the standard and intrinsics headers the engine uses do not.
engine_status=0
for file in pattern/engine/*.cpp pattern/engine/*.h; do
    if ! macros=$("$cross" -std=c++17 -x c++ -E -dM -I pattern/engine "$file" 2>&1); then
        echo "error: $file: the cross compiler cannot preprocess it:" >&2
        echo "$macros" >&2
        engine_status=1
    elif grep -q '^#define WINAPI ' <<<"$macros"; then
        echo "error: $file reaches a Windows header; the engine folder must stay platform-free" >&2
        engine_status=1
    fi
done
if [ "$engine_status" -eq 0 ]; then
    echo "engine folder: no Windows header"
else
    status=1
fi

tidy_log=$(mktemp)
tidy_databases=$(mktemp -d)
project_files "$tidy_databases" "$build/windows/compile_commands.json" "$build/native/compile_commands.json" \
        "$build/fuzz/compile_commands.json" |
    while IFS=$'\t' read -r database file; do
        printf '%s\0%s\0' "$database" "$file"
    done |
    xargs -0 -n 2 -P "$jobs" bash -c '
        tree=$1
        file=$2
        extra=()
        if [ "$(basename "$tree")" = windows ]; then
            read -r -a extra <<<"--extra-arg=--target=i686-w64-mingw32 $QUILLMOOR_CROSS_HEADERS"
        fi
        # One line per file, so a file clang-tidy could not analyse still shows.
        if ! clang-tidy --quiet -p "$tree" "${extra[@]}" "$file" 2>/dev/null; then
            echo "error: clang-tidy failed on $file"
        fi
    ' analyse >"$tidy_log"
if grep -Eq '(warning|error):' "$tidy_log"; then
    echo "clang-tidy:" >&2
    cat "$tidy_log" >&2
    status=1
else
    echo "clang-tidy: clean"
fi
rm -f "$tidy_log"
rm -rf "$tidy_databases"

# Two witnesses of cppcheck's verdict: its status, and what it printed. With
# --quiet it prints its findings alone, so a clean run prints nothing at all.
cppcheck_log=$(mktemp)
cppcheck_status=0
cppcheck --quiet --error-exitcode=1 -j "$jobs" --std=c++17 --platform=win32A \
    --enable=warning,style,performance,portability --inline-suppr \
    --suppressions-list=cppcheck-suppressions.txt \
    --library=windows --library=googletest \
    -I shell -I pattern -I pattern/engine -I tests/native -I tests/wine -I tests/fixtures -I tests/fuzz -I tests/reference -I tests/old_cpus \
    -D__cplusplus=201703L -DWIN32_LEAN_AND_MEAN \
    shell pattern runtime tests/native tests/wine tests/fixtures tests/fuzz tests/reference tests/old_cpus \
    >"$cppcheck_log" 2>&1 || cppcheck_status=$?
if [ "$cppcheck_status" -ne 0 ] || [ -s "$cppcheck_log" ]; then
    cat "$cppcheck_log" >&2
    echo "cppcheck: findings above (status $cppcheck_status)" >&2
    status=1
else
    echo "cppcheck: clean"
fi
rm -f "$cppcheck_log"
exit "$status"
