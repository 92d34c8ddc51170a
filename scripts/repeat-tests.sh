#!/usr/bin/env bash
# Runs the Windows tests over and over, to show that their verdict does not
# hang on the machine's load or on timing:
#   scripts/repeat-tests.sh N
# Builds the Windows tree once, then runs its tests N times, each run in a new
# Wine prefix with a new X server, two runs side by side so that each loads
# the machine for the other. Prints each run's verdict, then, for every test
# that failed, how many runs it failed in and the first failure line of each.
# Ends with 0 only when every run passed. Not part of scripts/test.sh.
#   QUILLMOOR_WINE_WRAPPER  the wrapper that gives a run its prefix and X
#                           server, called as WRAPPER PREFIX_DIR COMMAND...
#                           (default scripts/with-wine.sh)
#   QUILLMOOR_WINE          8 (the default) or 10: the Wine they run under
#   QUILLMOOR_BUILD_DIR     the build directory, as for scripts/test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

runs=${1:-}
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/repeat-tests.sh N (the number of runs, at least 1)" >&2
    exit 2
fi
wrapper=${QUILLMOOR_WINE_WRAPPER:-scripts/with-wine.sh}
build=${QUILLMOOR_BUILD_DIR:-build}
side_by_side=2
# These wait on neither the screen, nor Wine, nor the pointer; the ZIP's and
# the rebuilds' checks also write what they make into fixed folders of the
# build tree, which two runs side by side would share.
shared_folders='^(saver_image_rules|release_package|release_reproducible)$'

bash scripts/install-deps.sh
cmake --preset windows -B "$build/windows" >/dev/null
cmake --build "$build/windows" -j "$(nproc)"

out=$(realpath -m "$build/repeat")
rm -rf "$out"
mkdir -p "$out"

# One run: its ctest log and its JUnit report in $out, its test folder and
# its prefixes removed afterwards (each prefix is several hundred megabytes).
source scripts/windows-tests.sh
run_once() {  # run_once K
    local prefix="$out/prefix-$1" tests="$out/tests-$1" started status=0
    started=$(date +%s)
    windows_test_folder "$build/windows" "$tests"
    "$wrapper" "$prefix" ctest --test-dir "$tests" "${WindowsTestOptions[@]}" -j "$(nproc)" \
        -E "$shared_folders" --output-junit "$out/run-$1.xml" >"$out/run-$1.log" 2>&1 || status=$?
    rm -rf "$prefix" "${prefix}64" "${prefix}"_* "$tests"
    echo "$status $(($(date +%s) - started))" >"$out/run-$1.status"
}

began=$(date +%s)
for k in $(seq 1 "$runs"); do
    while [ "$(jobs -rp | wc -l)" -ge "$side_by_side" ]; do
        wait -n || true
    done
    run_once "$k" &
done
wait

status=0
python3 - "$out" "$runs" <<'EOF' || status=$?
import re
import sys
import xml.etree.ElementTree as ElementTree

out, runs = sys.argv[1], int(sys.argv[2])
# A failing test's first failure: an end-to-end check's "FAIL:" line, a
# GoogleTest failure with its message joined into one line, or else the first
# line that speaks of a failure.
def first_failure(text):
    lines = [line.strip() for line in text.splitlines()]
    for k, line in enumerate(lines):
        if line.startswith("FAIL:"):
            return line
        if line.endswith(": Failure"):
            block = [line.rsplit("/", 1)[-1]]
            for later in lines[k + 1:]:
                if not later or later.startswith("[") or later.endswith(": Failure"):
                    break
                block.append(later)
            joined = " ".join(block)
            return joined if len(joined) <= 300 else joined[:297] + "..."
    for line in lines:
        if re.search(r"fail|error|timeout", line, re.IGNORECASE):
            return line
    return lines[-1] if lines else "(no output)"

failures = {}  # test name -> [(run, first failure line)]
passed_runs = 0
for run in range(1, runs + 1):
    status, seconds = open(f"{out}/run-{run}.status").read().split()
    failed = []
    try:
        cases = ElementTree.parse(f"{out}/run-{run}.xml").getroot().iter("testcase")
    except (OSError, ElementTree.ParseError):
        log = open(f"{out}/run-{run}.log", errors="replace").read()
        cases = []
        failed.append("(the run itself)")
        failures.setdefault("(the run itself)", []).append((run, first_failure(log)))
    for case in cases:
        if case.get("status") in ("fail", "failed") or case.find("failure") is not None:
            name = case.get("name")
            failed.append(name)
            output = "\n".join(part.text or "" for part in case.iter() if part.tag in ("system-out", "failure"))
            failures.setdefault(name, []).append((run, first_failure(output)))
    if not failed and status != "0":
        failed.append("(the run itself)")
        log = open(f"{out}/run-{run}.log", errors="replace").read()
        failures.setdefault("(the run itself)", []).append((run, first_failure(log)))
    if failed:
        print(f"run {run}: failed in {seconds} s: {', '.join(failed)}")
    else:
        passed_runs += 1
        print(f"run {run}: passed in {seconds} s")

print(f"{passed_runs} of {runs} runs passed")
for name, rows in sorted(failures.items()):
    print(f"{name}: failed in {len(rows)} of {runs} runs")
    for run, line in rows:
        print(f"  run {run}: {line}")
print(f"logs: {out}/run-K.log")
sys.exit(0 if passed_runs == runs else 1)
EOF
echo "$runs runs in $(($(date +%s) - began)) s"
exit "$status"
