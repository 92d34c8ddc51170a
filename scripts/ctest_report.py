"""A ctest run's second witness: its own JUnit report, read against what the
tree declares, whatever the run's exit status said. scripts/wine-verdicts.sh
imports it; scripts/test.sh runs it on the native and fuzz runs:
  python3 scripts/ctest_report.py LABEL DECLARED_JSON REPORT_XML
DECLARED_JSON is ctest --show-only=json-v1 of the run's own filters, taken
before the run. The run is red when its report is missing or unreadable, holds
a failed or timed-out test, leaves out a declared test (not run for another
reason than a skip: no program, a missing file, a failed dependency), or holds
one the tree does not declare for it; a skip counts as run. Each problem is
one line on standard error, "test.sh: LABEL ...", and the status is 1.
"""
import json
import sys
import xml.etree.ElementTree as ElementTree


def declared_names(path):
    """The names in ctest's --show-only=json-v1 listing; none when unreadable."""
    try:
        with open(path) as listing:
            return {test["name"] for test in json.load(listing)["tests"]}
    except (OSError, ValueError, KeyError, TypeError):
        return set()


def listed(names, most=8):
    names = sorted(names)
    return " ".join(names[:most]) + (f" and {len(names) - most} more" if len(names) > most else "")


def read_report(path):
    """(ran, failed, error): the tests the report shows run, those of them that
    failed or timed out (ctest reports both as "fail"), and why the report
    could not be read, or None."""
    ran, failed = set(), set()
    try:
        cases = list(ElementTree.parse(path).getroot().iter("testcase"))
    except (OSError, ElementTree.ParseError) as error:
        return ran, failed, f"{type(error).__name__}: {error}"
    for case in cases:
        name, status = case.get("name"), case.get("status")
        skipped = case.find("skipped")
        if status == "notrun" and skipped is not None and skipped.get("message", "").startswith("SKIP_"):
            ran.add(name)
        elif status in ("run", "fail", "failed"):
            ran.add(name)
            if status != "run" or case.find("failure") is not None or case.find("error") is not None:
                failed.add(name)
        # "notrun" for another reason and "disabled" are not run.
    return ran, failed, None


def problems(label, declared, report):
    """(ran, lines): what the report shows run, and one line per problem."""
    ran, failed, error = read_report(report)
    lines = []
    if error:
        lines.append(f"test.sh: {label}: ctest's report {report} cannot be read ({error})")
    if failed:
        lines.append(f"test.sh: {label}: ctest's report holds failed tests: {listed(failed)}")
    missing, extra = declared - ran, ran - declared
    if missing or not declared:
        lines.append(f"test.sh: {label} ran {len(declared & ran)} of the {len(declared)} tests "
                     "the tree declares for it" + (f"; not run: {listed(missing)}" if missing else ""))
    if extra:
        lines.append(f"test.sh: {label} ran tests the tree does not declare for it: {listed(extra)}")
    return ran, lines


def main():
    if len(sys.argv) != 4:
        print("usage: ctest_report.py LABEL DECLARED_JSON REPORT_XML", file=sys.stderr)
        return 2
    label, declared, report = sys.argv[1:]
    _, lines = problems(label, declared_names(declared), report)
    for line in lines:
        print(line, file=sys.stderr)
    return 1 if lines else 0


if __name__ == "__main__":
    sys.exit(main())
