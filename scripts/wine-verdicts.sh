# Sourced by test.sh: runs the Windows tree's tests under each Wine side by
# side and makes one verdict of theirs.
#   run_under_wines TREE RUNNER VERSION...
# RUNNER is called as RUNNER VERSION REPORT [CTEST_ARGUMENT...]: it runs the
# tree's tests under that Wine with the ctest arguments it is given, writes
# ctest's JUnit report to REPORT and ends with ctest's status. The first Wine
# runs every test; the others leave out the checks that use no Wine (label
# without_wine), which need running once.
# Each run has two witnesses, and either makes it red: its status, when it is
# not 0, and ctest's own report of it (scripts/ctest_report.py), when that
# holds a failed or timed-out test, or does not hold exactly the tests the
# tree declares for the run: fewer, none ("No tests were found!!!" ends 0), or
# ones that were another run's. A fault on the way of one of them (a runner
# that ends 0 whatever its ctest said, a report never written) cannot make the
# run green alone. A skipped test counts as run. The checks without Wine must
# have run under exactly one Wine.
# Says on standard error what was wrong, naming the Wine, and returns 1; 0
# when every run is green. It copies the runs' reports to the folder
# KeptReports names, if it names one.

# The label filters of the Kth run, one a line: the first runs every test.
wine_run_filters() {  # wine_run_filters K
    [ "$1" -eq 0 ] || printf '%s\n' -LE without_wine
}

run_under_wines() {
    local tree=$1 runner=$2 k reports filters status=0
    shift 2
    local versions=("$@") pids=() failed=()
    # The reports go into a folder of their own, or nowhere: not the root.
    if ! reports=$(mktemp -d) || [ ! -d "$reports" ]; then
        echo "test.sh: no folder for the Windows runs' reports could be made" >&2
        return 1
    fi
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
    python3 - "$(dirname "${BASH_SOURCE[0]}")" "$reports" "${versions[@]}" <<'EOF' || status=1
import sys
sys.dont_write_bytecode = True  # nothing written into the checkout
sys.path.insert(0, sys.argv[1])
from ctest_report import declared_names, problems

reports, versions = sys.argv[2], sys.argv[3:]
without_wine = declared_names(f"{reports}/without_wine.json")
wrong = False
ran_without_wine = []
for version in versions:
    ran, lines = problems(f"Wine {version}", declared_names(f"{reports}/{version}.declared.json"),
                          f"{reports}/{version}.xml")
    for line in lines:
        wrong = True
        print(line, file=sys.stderr)
    if ran & without_wine:
        ran_without_wine.append(f"Wine {version}")
if len(ran_without_wine) > 1 or (without_wine and not ran_without_wine):
    wrong = True
    print("test.sh: the checks without Wine (label without_wine) ran under "
          + (" and ".join(ran_without_wine) or "no Wine"), file=sys.stderr)
sys.exit(1 if wrong else 0)
EOF
    # The reports are kept in the folder KeptReports names, if any, as
    # wineVERSION.xml, for a look afterwards.
    if [ -n "${KeptReports:-}" ]; then
        for k in "${!versions[@]}"; do
            cp "$reports/${versions[$k]}.xml" "$KeptReports/wine${versions[$k]}.xml" 2>/dev/null || true
        done
    fi
    rm -rf "$reports"
    return "$status"
}
