#!/usr/bin/env bash
# scripts/static-analysis.sh refuses each of its broken inputs with its own
# message and says the other checks are clean: a file of the engine folder
# that reaches a Windows header behind a condition only the Windows tree
# takes, a clang-tidy finding, a file clang-tidy cannot analyse, and a
# cppcheck finding; a clean tree passes, saying each check is clean. The real
# script runs from a small tree of its own, with the committed configuration,
# the real clang-tidy, cppcheck and cross compiler, compile databases written
# here and a stand-in cmake first in the search path.
#   static_analysis_test.sh SCR FIXTURE_DIR
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"
# It starts no saver and runs beside the tests that do: theirs are left alone.
trap 'rm -rf "$Work"' EXIT

Source=$(cd "$(dirname "$0")/../.." && pwd)
Tree=$Work/tree
mkdir -p "$Work/bin"
# cmake is asked only to configure each tree, which the databases below stand for.
printf '#!/usr/bin/env bash\n[ "$1" = --preset ] && [ "$3" = -B ] || { echo "cmake given: $*" >>"%s"; exit 1; }\n' \
    "$Work/misuse" >"$Work/bin/cmake"
chmod +x "$Work/bin/cmake"

# The clean tree: an engine file and its header, a shell file, and every
# folder cppcheck is given.
make_tree() {
    rm -rf "$Tree"
    mkdir -p "$Tree/scripts" "$Tree/build/windows" "$Tree/build/native" "$Tree/build/fuzz"
    cp "$Source/scripts/static-analysis.sh" "$Tree/scripts/"
    cp "$Source/.clang-tidy" "$Source/cppcheck-suppressions.txt" "$Tree/"
    for folder in shell pattern/engine runtime tests/native tests/wine tests/fixtures tests/fuzz tests/reference \
        tests/old_cpus; do
        mkdir -p "$Tree/$folder"
    done
    printf '// Sums two numbers.\n#pragma once\nint TinySum(int a, int b);\n' >"$Tree/pattern/engine/tiny.h"
    printf '#include "tiny.h"\n\nint TinySum(int a, int b) { return a + b; }\n' >"$Tree/pattern/engine/tiny.cpp"
    printf '// Halves a number.\nint Half(int a) { return a / 2; }\n' >"$Tree/shell/half.cpp"
    Analysed=("pattern/engine/tiny.cpp" "shell/half.cpp")
}
# The native tree's database: each file of Analysed, as the native tree builds it.
write_databases() {
    local file entries=()
    for file in "${Analysed[@]}"; do
        entries+=("{\"directory\": \"$Tree/build/native\", \"file\": \"$Tree/$file\",
            \"command\": \"clang++ -std=c++17 -I$Tree/pattern/engine -c $Tree/$file -o /dev/null\"}")
    done
    (IFS=,; echo "[${entries[*]}]") >"$Tree/build/native/compile_commands.json"
    echo "[]" >"$Tree/build/windows/compile_commands.json"
    echo "[]" >"$Tree/build/fuzz/compile_commands.json"
}

Engine="engine folder: no Windows header"
Tidy="clang-tidy: clean"
Cppcheck="cppcheck: clean"
# name | what breaks the clean tree (a command run in it) | the line it must
# say | the checks that must still say they are clean
Cases=(
    "a clean tree||$Engine|$Tidy;$Cppcheck"
    "the engine reaches a Windows header where only the Windows tree looks|printf '#ifdef _WIN32\n#include <windows.h>\n#endif\n' >>pattern/engine/tiny.cpp|error: pattern/engine/tiny.cpp reaches a Windows header; the engine folder must stay platform-free|$Tidy;$Cppcheck"
    "a clang-tidy finding|printf 'int Third(int a, int unused) { return a / 3; }\n' >>shell/half.cpp|shell/half.cpp:3:22: error: parameter 'unused' is unused [misc-unused-parameters,-warnings-as-errors]|$Engine;$Cppcheck"
    "a file clang-tidy cannot analyse|Analysed+=(shell/gone.cpp)|error: clang-tidy failed on $Tree/shell/gone.cpp|$Engine;$Cppcheck"
    "a cppcheck finding|printf 'int Fourth() { int* p = 0; return *p; }\n' >tests/native/fourth.cpp|cppcheck: findings above (status 1)|$Engine;$Tidy"
)
for k in "${!Cases[@]}"; do
    IFS='|' read -r name breaks message clean <<<"${Cases[$k]}"
    make_tree
    cd "$Tree"
    eval "$breaks"
    cd - >/dev/null
    write_databases
    status=0
    PATH="$Work/bin:$PATH" bash "$Tree/scripts/static-analysis.sh" "$Tree/build" >"$Work/out$k" 2>&1 </dev/null ||
        status=$?
    said=$(tr '\n' ';' <"$Work/out$k" | tail -c 800)
    expect_eq "$name: status ($said)" "$([ -z "$breaks" ] && echo 0 || echo 1)" "$status"
    grep -qF -- "$message" "$Work/out$k" ||
        fail "$name: no '$message'; it said: $said"
    IFS=';' read -r -a lines <<<"$clean"
    for line in "${lines[@]}"; do
        grep -qxF -- "$line" "$Work/out$k" || fail "$name: no '$line'; it said: $said"
    done
done
[ ! -e "$Work/misuse" ] || fail "cmake was called as the script must not call it: $(tr '\n' ';' <"$Work/misuse")"
finish
