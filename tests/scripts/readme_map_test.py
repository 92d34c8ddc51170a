#!/usr/bin/python3
"""Holds the read-me's "Where to change what" against the tree: every file it names exists, every function is
defined in a file of its row, and every test is one that ctest runs.

    readme_map_test.py README WINDOWS_BUILD_DIR [CTEST]

The section's tables are read by their headers. In a "Function" column each name must be defined (not only
called or declared) in one of the files its row names; in a "Test" column a lower-case name with underscores is a
ctest name, of the Windows tree given (as `ctest -N` lists it), of the native tree (a program named after its
file in tests/native) or of the fuzz tree, a name like Suite.Case is a GoogleTest case of one of the row's files,
and any other name is defined in one of them; in any other checked column a name that is no path must appear in
one of the row's files. A name with a slash or a file's ending is a path from the top of the checkout, and must
exist. Prints one line for each name that fails, and exits 1 when any does.
"""

import os
import re
import subprocess
import sys

SECTION = "## Where to change what"
UNCHECKED_COLUMNS = ("To change",)


def section_tables(text):
    """The tables of the section: for each, its header cells and its rows of cells."""
    start = text.find("\n" + SECTION + "\n")
    if start < 0:
        sys.exit(f"readme_map_test: the read-me has no section {SECTION!r}")
    body = text[start + len(SECTION) + 2:]
    following = re.search(r"^## ", body, re.MULTILINE)
    if following:
        body = body[:following.start()]
    tables, current = [], None
    for line in body.split("\n"):
        if not line.startswith("|"):
            current = None
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if current is None:
            current = (cells, [])
            tables.append(current)
        elif not all(re.fullmatch(r":?-+:?", cell) for cell in cells):
            current[1].append(cells)
    return tables


def names_in(cell):
    return re.findall(r"`([^`]+)`", cell)


PATH_ENDINGS = (".md", ".txt", ".json", ".cpp", ".h", ".sh", ".py", ".cmake", ".rc", ".manifest")


def is_path(name):
    return "/" in name or name.endswith(PATH_ENDINGS)


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        return source.read()


def defines(text, name):
    """Whether text defines name: a function (C++, Python, shell or CMake), a constant, a resource number or a
    CMake variable, as this tree writes them, at the start of a line. A declaration ends with a semicolon and a
    call is indented, so neither counts."""
    word = re.escape(name)
    patterns = (
        rf"^([A-Za-z_\"].*[^A-Za-z0-9_])?{word}\s*\(.*[^;\s]\s*$",
        rf"^(const|constexpr)\b.*[^A-Za-z0-9_]{word}(\[\])?\s*=",
        rf"^\s*(function|macro|set)\({word}[\s)]",
        rf"^#define {word}\b",
    )
    return any(re.search(pattern, text, re.MULTILINE) for pattern in patterns)


def has_gtest_case(text, name):
    suite, case = name.split(".", 1)
    return re.search(rf"^TEST(_F|_P)?\({re.escape(suite)},\s*{re.escape(case)}\)", text, re.MULTILINE) is not None


def ctest_names(build_dir, ctest):
    listed = subprocess.run([ctest, "--test-dir", build_dir, "-N"], check=True, capture_output=True,
                            text=True).stdout
    return set(re.findall(r"^\s*Test\s+#\d+: (\S+)$", listed, re.MULTILINE))


def other_tree_test(root, name):
    """Whether name is a test of the native tree (its programs and the engine on the emulated CPUs) or of the fuzz
    tree, which the Windows tree does not list."""
    native = read(root, "tests/native/CMakeLists.txt")
    if os.path.isfile(os.path.join(root, "tests/native", name + ".cpp")) and re.search(
            rf"(?<![A-Za-z0-9_]){re.escape(name)}(?![A-Za-z0-9_.])", native):
        return True
    if re.search(rf"add_test\(NAME {re.escape(name)}\s", read(root, "tests/fuzz/CMakeLists.txt")):
        return True
    # The engine on the emulated CPUs: one test for each CPU of the native tree's loop.
    loop = re.search(r"foreach\(cpu ([^)]*)\)\s*add_test\(NAME engine_on_\$\{cpu\}",
                     read(root, "tests/old_cpus/CMakeLists.txt"))
    return loop is not None and name in {"engine_on_" + cpu for cpu in loop.group(1).split()}


def check_row(root, headers, cells, windows_tests):
    """Every failure of one row, as lines to print."""
    failures = []
    label = names_in(cells[0])[0] if headers[0] == "Function" and names_in(cells[0]) else cells[0][:50]
    checked = [cell for header, cell in zip(headers, cells) if header not in UNCHECKED_COLUMNS]
    paths = [name for cell in checked for name in names_in(cell) if is_path(name)]
    for path in paths:
        if not os.path.exists(os.path.join(root, path)):
            failures.append(f"{label}: no file {path}")
    texts = [read(root, path) for path in paths if os.path.isfile(os.path.join(root, path))]
    for header, cell in zip(headers, cells):
        if header in UNCHECKED_COLUMNS:
            continue
        names = [name for name in names_in(cell) if not is_path(name)]
        if not names and not any(is_path(name) for name in names_in(cell)):
            failures.append(f"{label}: the {header!r} column names nothing")
        for name in names:
            if header == "Function":
                if not any(defines(text, name) for text in texts):
                    failures.append(f"{label}: {name} is defined in none of {', '.join(paths)}")
            elif header.startswith("Test") and re.fullmatch(r"[a-z0-9_]+", name):
                if name not in windows_tests and not other_tree_test(root, name):
                    failures.append(f"{label}: no test named {name} in any tree")
            elif header.startswith("Test") and re.fullmatch(r"[A-Za-z0-9_]+\.[A-Za-z0-9_]+", name):
                if not any(has_gtest_case(text, name) for text in texts):
                    failures.append(f"{label}: no GoogleTest case {name} in {', '.join(paths)}")
            elif header.startswith("Test"):
                if not any(defines(text, name) for text in texts):
                    failures.append(f"{label}: {name} is defined in none of {', '.join(paths)}")
            elif not any(re.search(rf"(?<![A-Za-z0-9_]){re.escape(name)}(?![A-Za-z0-9_])", text) for text in texts):
                failures.append(f"{label}: {name} appears in none of {', '.join(paths)}")
    return failures


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    readme, build_dir = sys.argv[1], sys.argv[2]
    ctest = sys.argv[3] if len(sys.argv) == 4 else "ctest"
    root = os.path.dirname(os.path.abspath(readme))
    with open(readme, encoding="utf-8") as source:
        tables = section_tables(source.read())
    if not tables:
        sys.exit(f"readme_map_test: the section {SECTION!r} holds no table")
    windows_tests = ctest_names(build_dir, ctest)
    if not windows_tests:
        sys.exit(f"readme_map_test: ctest lists no test in {build_dir}")
    failures, rows = [], 0
    for headers, table_rows in tables:
        for cells in table_rows:
            rows += 1
            if len(cells) != len(headers):
                failures.append(f"{cells[0][:50]}: {len(cells)} cells under {len(headers)} headers")
                continue
            failures.extend(check_row(root, headers, cells, windows_tests))
    for line in failures:
        print(line)
    print(f"{rows} rows of {len(tables)} tables; {len(failures)} names that fail")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
