# Sourced by test.sh: runs the Windows tree's tests under each Wine side by
# side and makes one verdict of theirs.
#   run_under_wines TREE RUNNER VERSION...
# RUNNER is called as RUNNER VERSION REPORT [CTEST_ARGUMENT...]: it runs the
# tree's tests under that Wine with the ctest arguments it is given, writes
# ctest's JUnit report to REPORT and ends with ctest's status. The first Wine
# runs every test; the others leave out the checks that use no Wine (label
# without_wine), which need running once.
# A run is red when it ends with any status but 0, and when it did not run
# exactly the tests the tree declares for it: fewer, none ("No tests were
# found!!!" ends 0), or ones that were another run's. A skipped test counts
# as run. The checks without Wine must have run under exactly one Wine.
# Says on standard error what was wrong, naming the Wine, and returns 1; 0
# when every run is green.

# The label filters of the Kth run, one a line: the first runs every test.
wine_run_filters() {  # wine_run_filters K
    [ "$1" -eq 0 ] || printf '%s\n' -LE without_wine
}

run_under_wines() {
    local tree=$1 runner=$2 k reports filters status=0
    shift 2
    local versions=("$@") pids=() failed=()
    reports=$(mktemp -d)
    # What the tree declares for each run, by ctest's own reading of the
    # run's label filters, before any run writes into the tree's Testing/.
    for k in "${!versions[@]}"; do
        mapfile -t filters < <(wine_run_filters "$k")
        ctest --test-dir "$tree" --show-only=json-v1 "${filters[@]}" >"$reports/${versions[$k]}.declared.json" || true
    done
    ctest --test-dir "$tree" --show-only=json-v1 -L without_wine >"$reports/without_wine.json" || true
    for k in "${!versions[@]}"; do
        mapfile -t filters < <(wine_run_filters "$k")
        # A command started with & ignores SIGINT, and so would every test
        # under it: a Ctrl-C must reach the runs.
        (trap - INT QUIT; "$runner" "${versions[$k]}" "$reports/${versions[$k]}.xml" "${filters[@]}") &
        pids+=("$!")
    done
    for k in "${!versions[@]}"; do
        wait "${pids[$k]}" || failed+=("Wine ${versions[$k]}")
    done
    if [ ${#failed[@]} -ne 0 ]; then
        echo "test.sh: the Windows tests failed under ${failed[*]}" >&2
        status=1
    fi
    python3 - "$reports" "${versions[@]}" <<'EOF' || status=1
import json
import sys
import xml.etree.ElementTree as ElementTree

reports, versions = sys.argv[1], sys.argv[2:]
def names(path):  # an empty set when ctest could read no tree there
    try:
        return {test["name"] for test in json.load(open(path))["tests"]}
    except (OSError, ValueError, KeyError):
        return set()
def listed(tests, most=8):
    return " ".join(tests[:most]) + (f" and {len(tests) - most} more" if len(tests) > most else "")
without_wine = names(f"{reports}/without_wine.json")
wrong = False
ran_without_wine = []
for version in versions:
    declared = names(f"{reports}/{version}.declared.json")
    ran = set()
    try:
        for case in ElementTree.parse(f"{reports}/{version}.xml").getroot().iter("testcase"):
            skipped = case.find("skipped")
            # Not run for another reason than a skip (no program, a failed
            # dependency): ctest's status says so too, but it did not run.
            if case.get("status") != "notrun" or (
                    skipped is not None and skipped.get("message", "").startswith("SKIP_")):
                ran.add(case.get("name"))
    except (OSError, ElementTree.ParseError):
        pass
    missing, extra = sorted(declared - ran), sorted(ran - declared)
    if missing or not declared:
        wrong = True
        print(f"test.sh: Wine {version} ran {len(declared & ran)} of the {len(declared)} tests "
              "the tree declares for it" + (f"; not run: {listed(missing)}" if missing else ""),
              file=sys.stderr)
    if extra:
        wrong = True
        print(f"test.sh: Wine {version} ran tests the tree does not declare for it: {listed(extra)}",
              file=sys.stderr)
    if ran & without_wine:
        ran_without_wine.append(f"Wine {version}")
if len(ran_without_wine) > 1 or (without_wine and not ran_without_wine):
    wrong = True
    print("test.sh: the checks without Wine (label without_wine) ran under "
          + (" and ".join(ran_without_wine) or "no Wine"), file=sys.stderr)
sys.exit(1 if wrong else 0)
EOF
    rm -rf "$reports"
    return "$status"
}
