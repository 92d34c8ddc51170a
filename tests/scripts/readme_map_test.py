#!/usr/bin/python3
"""Holds the read-me's map, "Where to change what", against the tree, and the read-me and its pages
against a terminal and their links; then holds itself to its broken maps.

    readme_map_test.py README WINDOWS_BUILD_DIR [CTEST]

The map is the read-me's section "## Where to change what": one block for each entry, a "###"
heading and its items, "- Code:", "- Tests:", "- Literals:" and others, each item's lines after the
first indented. In the items named here, each name in backticks is checked:
- a name with a slash or a file's ending is a path from the top of the checkout: it must exist,
  and it is the file of the names that follow it, up to the next path;
- in Code, any other name must be defined in its file (not only called or declared), or stand in
  it as a word where the file is data (a manifest, a resource script, a text);
- in Tests, a lower-case name with underscores is a ctest name, of the Windows tree given (as
  `ctest -N` lists it), of the native tree (a program named after its file in tests/native, or the
  engine on an emulated CPU) or of the fuzz tree; a name like Suite.Case is a GoogleTest case of its
  file; any other name is defined in its file;
- in Literals, a name like Suite.Case is a GoogleTest case of its file, and every other name is a
  quotation that must stand in its file as it is written.
Every entry has a Code and a Tests item. The other items' names are not checked.

In the read-me's call path, "## How a request runs", each line of its block names a function and
the file that defines it.

Every line of the read-me, of the pages in docs/, of tests/README.md and of bench/README.md must
fit a terminal 100 columns wide, and every link of those files must resolve: a relative link to a
file that exists, and to a heading of it where it names one.

The broken maps in readme_map_broken/ beside this file are each the read-me's form with one mistake
of one kind, and the first line of each, "<!-- expect: MESSAGE -->", is the one failure that the
checks must print for it. Prints one line for each failure, and exits 1 when any check fails or a
broken map is not refused with its message alone.
"""

import glob
import os
import re
import subprocess
import sys

SECTION = "## Where to change what"
CALL_PATH = "## How a request runs"
ENTRY = "### "
WIDTH = 100
CHECKED_ITEMS = ("Code", "Tests", "Literals")
REQUIRED_ITEMS = ("Code", "Tests")
# The other read-mes of the tree, held to the width and their links checked as the read-me and every
# page in docs/ are.
LINKED_PAGES = ("tests/README.md", "bench/README.md")
# The first line of a broken map: the one failure it must be refused with, held to no width.
EXPECTATION = re.compile(r"<!-- expect: (.*) -->")
BROKEN_MAPS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "readme_map_broken")


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        return source.read()


def map_entries(text):
    """The entries of the map: for each, its heading and its items as (name, text, line number)."""
    start = text.find("\n" + SECTION + "\n")
    if start < 0:
        return None
    first_line = text[:start + 1].count("\n") + 2
    body = text[start + len(SECTION) + 2:]
    following = re.search(r"^## ", body, re.MULTILINE)
    if following:
        body = body[:following.start()]
    entries, entry, item = [], None, None
    for number, line in enumerate(body.split("\n"), start=first_line):
        if line.startswith(ENTRY):
            entry = (line[len(ENTRY):].strip(), [])
            entries.append(entry)
            item = None
            continue
        heading = re.match(r"^- ([A-Z][A-Za-z ]*):\s*(.*)$", line)
        if entry is not None and heading:
            item = [heading.group(1), heading.group(2), number]
            entry[1].append(item)
        elif item is not None and line.startswith("  ") and line.strip():
            item[1] += " " + line.strip()
        else:
            item = None
    return entries


def names_in(text):
    return re.findall(r"`([^`]+)`", text)


PATH_ENDINGS = (".md", ".txt", ".json", ".cpp", ".h", ".sh", ".py", ".cmake", ".rc", ".manifest")


# Files that define nothing: a name in one must only stand in it, as a word (a manifest's element).
DATA_ENDINGS = (".manifest", ".rc", ".txt", ".json", ".md")


def is_path(name):
    return "/" in name or name.endswith(PATH_ENDINGS)


def defines(text, name):
    """Whether text defines name: a function (C++, Python, shell or CMake), a constant or variable,
    a resource number, a CMake variable or target, as this tree writes them, at the start of a
    line. A declaration ends with a semicolon and a call is indented, so neither counts."""
    word = re.escape(name)
    patterns = (
        rf"^([A-Za-z_\"].*[^A-Za-z0-9_])?{word}\s*\(.*[^;\s]\s*$",
        rf"^(const|constexpr)\b.*[^A-Za-z0-9_]{word}(\[\])?\s*=",
        rf"^\s*(function|macro|set)\({word}[\s)]",
        rf"^\s*add_(executable|library)\({word}[\s)]",
        rf"^#define {word}\b",
        rf"^{word}\s*=",
    )
    return any(re.search(pattern, text, re.MULTILINE) for pattern in patterns)


def has_gtest_case(text, name):
    suite, case = name.split(".", 1)
    return re.search(rf"^TEST(_F|_P)?\({re.escape(suite)},\s*{re.escape(case)}\)", text,
                     re.MULTILINE) is not None


def ctest_names(build_dir, ctest):
    listed = subprocess.run([ctest, "--test-dir", build_dir, "-N"], check=True, capture_output=True,
                            text=True).stdout
    return set(re.findall(r"^\s*Test\s+#\d+: (\S+)$", listed, re.MULTILINE))


def other_tree_test(root, name):
    """Whether name is a test of the native tree (its programs and the engine on the emulated CPUs)
    or of the fuzz tree, which the Windows tree does not list."""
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


def check_name(root, kind, name, path, text, windows_tests):
    """The failure of one name of an item, or None. path and text are its file's."""
    if kind == "Tests" and re.fullmatch(r"[a-z0-9_]+", name):
        if name not in windows_tests and not other_tree_test(root, name):
            return f"no test named {name} in any tree"
        return None
    if path is None:
        return f"{name} follows no file"
    if text is None:
        return None  # the missing file is reported already
    if kind == "Tests" or kind == "Literals":
        if re.fullmatch(r"[A-Za-z0-9_]+\.[A-Za-z0-9_]+", name):
            return None if has_gtest_case(text, name) else f"no GoogleTest case {name} in {path}"
    if kind == "Literals":
        return None if name in text else f"{name!r} does not stand in {path}"
    if path.endswith(DATA_ENDINGS):
        return None if re.search(rf"(?<![\w-]){re.escape(name)}(?![\w-])", text) else f"{name} is not in {path}"
    if kind == "Tests" and re.fullmatch(r"[A-Za-z0-9_]+\.[A-Za-z0-9_]+", name):
        return None if has_gtest_case(text, name) else f"no GoogleTest case {name} in {path}"
    return None if defines(text, name) else f"{name} is not defined in {path}"


def check_entry(root, title, items, windows_tests):
    """Every failure of one entry of the map, as lines to print."""
    failures = []
    kinds = [kind for kind, _, _ in items]
    for kind in REQUIRED_ITEMS:
        if kind not in kinds:
            failures.append(f"{title}: no {kind} item")
    for kind, item, _ in items:
        if kind not in CHECKED_ITEMS:
            continue
        names = names_in(item)
        if not names:
            failures.append(f"{title}: the {kind} item names nothing")
        path = text = None
        for name in names:
            if is_path(name):
                path = name.rstrip("/")
                full = os.path.join(root, path)
                text = read(root, path) if os.path.isfile(full) else None
                if not os.path.exists(full):
                    failures.append(f"{title}: no file {name}")
                continue
            failure = check_name(root, kind, name, path, text, windows_tests)
            if failure:
                failures.append(f"{title}: {failure}")
    return failures


def check_call_path(root, text):
    """Each line of the call path's block, a function and its file, names a function defined there."""
    start = text.find("\n" + CALL_PATH + "\n")
    if start < 0:
        return []
    block = re.search(r"^```\n(.*?)^```", text[start:], re.MULTILINE | re.DOTALL)
    failures = []
    for name, path in re.findall(r"^\s*([A-Za-z_]\w*)\s+(\S+)", block.group(1) if block else "", re.MULTILINE):
        if not os.path.isfile(os.path.join(root, path)):
            failures.append(f"{CALL_PATH[3:]}: no file {path}")
        elif not defines(read(root, path), name):
            failures.append(f"{CALL_PATH[3:]}: {name} is not defined in {path}")
    return failures


def check_widths(path, text):
    return [f"{path}:{number}: {len(line)} columns, wider than {WIDTH}"
            for number, line in enumerate(text.split("\n"), start=1)
            if len(line) > WIDTH and not EXPECTATION.fullmatch(line)]


def heading_anchors(text):
    """The anchors a Markdown page's headings get: lower case, punctuation dropped, blanks as -."""
    anchors = set()
    for heading in re.findall(r"^#+ (.+?)\s*#*$", strip_code(text), re.MULTILINE):
        anchors.add(re.sub(r"[^\w\- ]", "", heading.lower()).replace(" ", "-"))
    return anchors


def strip_code(text):
    """text without its fenced blocks and code spans, where a link is no link."""
    text = re.sub(r"^```.*?^```", "", text, flags=re.MULTILINE | re.DOTALL)
    return re.sub(r"`[^`\n]*`", "", text)


def check_links(root, path, text):
    failures = []
    here = os.path.dirname(os.path.join(root, path))
    for target in re.findall(r"\]\(([^)\s]+)\)", strip_code(text)):
        if re.match(r"^[a-z]+:", target):
            continue
        file_part, _, anchor = target.partition("#")
        linked = os.path.normpath(os.path.join(here, file_part)) if file_part else os.path.join(
            root, path)
        if not os.path.exists(linked):
            failures.append(f"{path}: the link {target} leads to no file")
        elif anchor and linked.endswith(".md"):
            with open(linked, encoding="utf-8") as page:
                if anchor not in heading_anchors(page.read()):
                    failures.append(f"{path}: the link {target} leads to no heading")
    return failures


def check_readme(root, readme, windows_tests):
    """Every failure of the read-me (a path from root) and of its pages; and the entries checked."""
    text = read(root, readme)
    entries = map_entries(text)
    if entries is None:
        return [f"{readme}: no section {SECTION!r}"], 0
    if not entries:
        return [f"{readme}: the section {SECTION!r} holds no entry"], 0
    failures = check_call_path(root, text)
    for title, items in entries:
        failures.extend(check_entry(root, title, items, windows_tests))
    pages = [readme]
    if os.path.dirname(readme) == "":
        pages += sorted(os.path.relpath(page, root) for page in glob.glob(os.path.join(root, "docs", "*.md")))
    pages += [page for page in LINKED_PAGES if readme == "README.md"]
    for page in pages:
        failures.extend(check_widths(page, read(root, page)))
        failures.extend(check_links(root, page, read(root, page)))
    return failures, len(entries)


def check_broken_maps(root, windows_tests):
    """Each broken map must be refused with its own message and nothing else."""
    failures = []
    maps = sorted(glob.glob(os.path.join(BROKEN_MAPS, "*.md")))
    if not maps:
        return [f"no broken maps in {BROKEN_MAPS}"]
    for broken in maps:
        path = os.path.relpath(broken, root)
        first = read(root, path).split("\n", 1)[0]
        expected = EXPECTATION.fullmatch(first)
        if not expected:
            failures.append(f"{path}: its first line says no expected failure")
            continue
        found, _ = check_readme(root, path, windows_tests)
        if found != [expected.group(1)]:
            failures.append(f"{path}: refused with {found or 'nothing'}, not [{expected.group(1)!r}]")
        else:
            print(f"refused as it must be: {found[0]}")
    return failures


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    readme, build_dir = sys.argv[1], sys.argv[2]
    ctest = sys.argv[3] if len(sys.argv) == 4 else "ctest"
    root = os.path.dirname(os.path.abspath(readme))
    windows_tests = ctest_names(build_dir, ctest)
    if not windows_tests:
        sys.exit(f"readme_map_test: ctest lists no test in {build_dir}")
    failures, entries = check_readme(root, os.path.basename(readme), windows_tests)
    for line in failures:
        print(line)
    print(f"{entries} entries of the map; {len(failures)} failure{'' if len(failures) == 1 else 's'}")
    broken_failures = check_broken_maps(root, windows_tests)
    for line in broken_failures:
        print(line)
    return 1 if failures or broken_failures else 0


if __name__ == "__main__":
    sys.exit(main())
