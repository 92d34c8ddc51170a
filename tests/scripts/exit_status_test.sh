#!/usr/bin/env bash
# A GoogleTest program's verdict is its exit status. exit_status_probe is
# declared with quillmoor_wine_test, as every in-process Windows test is, and
# ctest runs it here as it runs the tree's tests, under this run's Wine: with
# its one case failing, ctest must end red and report the probe failed; with
# it passing, green and passed. The probe's own output must show its case ran
# and how it ended, so a probe that never started proves nothing either way.
#   exit_status_test.sh SCR FIXTURE_DIR TREE
source "$(dirname "$0")/../wine/e2e/e2e_lib.sh"
# It starts no saver and runs beside the tests that do: theirs are left alone.
trap 'rm -rf "$Work"' EXIT
source "$(dirname "$0")/../../scripts/windows-tests.sh"

# A test folder of its own, so that this ctest keeps its logs out of the
# tree's Testing/, which the run around it writes.
windows_test_folder "$3" "$Work/tests"

# ctest's verdict on the probe in a JUnit report: its status, then its output.
verdict() {  # verdict REPORT
    python3 - "$1" <<'EOF'
import sys
import xml.etree.ElementTree as ElementTree
try:
    for case in ElementTree.parse(sys.argv[1]).getroot().iter("testcase"):
        if case.get("name") == "exit_status_probe":
            print(case.get("status"))
            print(case.findtext("system-out") or "")
except (OSError, ElementTree.ParseError) as error:
    print(f"no report: {error}")
EOF
}

# name | QUILLMOOR_PROBE_FAILS | ctest's status | the probe's status in the report | a line the probe printed
Cases=(
    "its case fails|1|red|fail|[  FAILED  ] ExitStatusProbe.FailsOnlyWhenAsked"
    "its case passes||green|run|[       OK ] ExitStatusProbe.FailsOnlyWhenAsked"
)

for k in "${!Cases[@]}"; do
    IFS='|' read -r name asked expected reported printed <<<"${Cases[$k]}"
    status=0
    env -u QUILLMOOR_PROBE_FAILS ${asked:+"QUILLMOOR_PROBE_FAILS=$asked"} \
        ctest --test-dir "$Work/tests" "${WindowsTestOptions[@]}" -R '^exit_status_probe$' \
        --output-junit "$Work/report$k.xml" >"$Work/out$k" 2>&1 || status=$?
    got=green
    [ "$status" -eq 0 ] || got=red
    expect_eq "$name: ctest's verdict (status $status)" "$expected" "$got"
    verdict "$Work/report$k.xml" >"$Work/verdict$k"
    expect_eq "$name: the probe's status in ctest's report" "$reported" "$(head -n1 "$Work/verdict$k")"
    grep -qF -- "$printed" "$Work/verdict$k" ||
        fail "$name: the probe did not print '$printed'; ctest said: $(tail -n 15 "$Work/out$k" | tr '\n' ';')"
done
finish
