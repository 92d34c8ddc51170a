#!/usr/bin/python3
"""The image checker's rules, run on the shipped saver and manifest and on copies broken one way each.

    check_saver_image_test.py MANIFEST SAVER BROKEN_IMAGES

SAVER has its linker map beside it (SAVER.map); BROKEN_IMAGES is the directory
of the broken_image_* programs the test tree builds, each with its map.
"""

import contextlib
import io
import os
import shutil
import sys
import tempfile
import unittest

import pefile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_saver_image  # noqa: E402

V2005 = 'xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings"'
V2016 = 'xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings"'

# name, text replaced in the shipped manifest, its replacement, the checks that must fail.
BROKEN_MANIFEST_CASES = [
    ("not well-formed", "</assembly>", "</assembly", ["manifest XML"]),
    ("manifest version 2.0", 'manifestVersion="1.0"', 'manifestVersion="2.0"', ["manifest assembly"]),
    ("trust info in asm.v3", 'trustInfo xmlns="urn:schemas-microsoft-com:asm.v2"',
     'trustInfo xmlns="urn:schemas-microsoft-com:asm.v3"', ["manifest execution level"]),
    ("administrator rights asked for", 'level="asInvoker"', 'level="requireAdministrator"',
     ["manifest execution level"]),
    ("user-interface access asked for", 'uiAccess="false"', 'uiAccess="true"', ["manifest execution level"]),
    ("Windows 8.1 not listed", '<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>', "",
     ["manifest supported systems"]),
    ("system-aware only", ">true/pm<", ">true<", ["manifest dpiAware"]),
    ("dpiAware in the 2016 namespace", f"dpiAware {V2005}", f"dpiAware {V2016}", ["manifest dpiAware"]),
    ("per-monitor V1 only", ">PerMonitorV2, PerMonitor<", ">PerMonitor<", ["manifest dpiAwareness"]),
    # Same prefix-free names, so only a lookup by namespace tells these apart.
    ("settings outside asm.v3", 'application xmlns="urn:schemas-microsoft-com:asm.v3"', "application",
     ["manifest dpiAware", "manifest dpiAwareness"]),
]


def failed_checks_for(text):
    check_saver_image.failed_checks.clear()
    with contextlib.redirect_stdout(io.StringIO()) as output:
        check_saver_image.check_manifest_text(text.encode("utf-8"))
    return list(check_saver_image.failed_checks), output.getvalue()


class ManifestRules(unittest.TestCase):
    def test_the_shipped_manifest_passes(self):
        failed, output = failed_checks_for(SHIPPED_MANIFEST)
        self.assertEqual([], failed, output)

    def test_each_broken_copy_fails_by_name(self):
        for name, old, new, expected in BROKEN_MANIFEST_CASES:
            with self.subTest(name):
                self.assertIn(old, SHIPPED_MANIFEST, "the case no longer matches the shipped manifest")
                failed, output = failed_checks_for(SHIPPED_MANIFEST.replace(old, new, 1))
                self.assertEqual(expected, failed, output)


def set_header(**fields):
    """An edit of the image that sets optional-header fields."""
    def edit(pe, _map_text):
        for field, value in fields.items():
            setattr(pe.OPTIONAL_HEADER, field, value)
    return edit


def first_constructor_word(pe, map_text):
    """An edit that puts an address where the empty constructor list has its -1."""
    start = check_saver_image.map_symbol(map_text, "___CTOR_LIST__")
    pe.set_dword_at_rva(start - pe.OPTIONAL_HEADER.ImageBase, pe.OPTIONAL_HEADER.ImageBase + 0x1000)


def without_map_line(symbol):
    """An edit of the map that drops the line giving SYMBOL's address."""
    def edit(map_text):
        return "\n".join(line for line in map_text.split("\n") if not line.rstrip().endswith(f" {symbol} = ."))
    return edit


# name, the image (a broken_image_* program, or None for the shipped saver),
# an edit of its copy (given the image and its map), an edit of its map, and
# each check that must fail with a phrase of its line; no other check may fail.
BROKEN_IMAGE_CASES = [
    ("the shipped saver", None, None, None, []),
    ("linked with the C runtime", "broken_image_c_runtime", None, None,
     [("imports", "imports msvcrt.dll, not one of"), ("no TLS directory", "TLS directory at RVA"),
      ("no static constructors", "constructor list at")]),
    ("msvcrt.dll beside the four system DLLs", "broken_image_fifth_dll", None, None,
     [("imports", "imports msvcrt.dll, not one of the system DLLs the saver may use")]),
    ("ADVAPI32 not imported", "broken_image_no_advapi32", None, None,
     [("imports", "does not import advapi32.dll")]),
    ("a thread-local variable", "broken_image_tls", None, None,
     [("no TLS directory", "TLS directory at RVA")]),
    ("header versions 5.0", "broken_image_windows_5", None, None,
     [("operating-system version", "5.0 (wanted 4.0)"), ("subsystem version", "5.0 (wanted 4.0)")]),
    ("operating-system version 5.0 alone", None, set_header(MajorOperatingSystemVersion=5), None,
     [("operating-system version", "5.0 (wanted 4.0)")]),
    ("subsystem version 5.0 alone", None, set_header(MajorSubsystemVersion=5), None,
     [("subsystem version", "5.0 (wanted 4.0)")]),
    ("console subsystem", None, set_header(Subsystem=3), None, [("GUI subsystem", "subsystem 3")]),
    ("a global that needs a constructor", "broken_image_constructor", None, None,
     [("no static constructors", ": 1 entries")]),
    # The map's list is empty, but the image holds an entry where the -1 belongs.
    ("a constructor word in the image", None, first_constructor_word, None,
     [("no static constructors", ": 0 entries, in the image 00401000 00000000")]),
    ("the map names no constructor list", None, None, without_map_line("___CTOR_LIST__"),
     [("no static constructors", "the map names no constructor list")]),
]


def image_and_map(name):
    if name is None:
        return SHIPPED_SAVER, SHIPPED_SAVER + ".map"
    path = os.path.join(BROKEN_IMAGES, f"{name}.exe")
    return path, path + ".map"


def failed_image_checks_for(image_path, map_path):
    check_saver_image.failed_checks.clear()
    pe = pefile.PE(image_path)
    with contextlib.redirect_stdout(io.StringIO()) as output:
        check_saver_image.check_image_rules(pe, map_path)
    pe.close()
    return list(check_saver_image.failed_checks), output.getvalue()


class ImageRules(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="broken-image-")

    def tearDown(self):
        shutil.rmtree(self.directory)

    def copy_with_edits(self, name, image_path, map_path, edit_image, edit_map):
        """The image and its map as the case has them, written as files of their own."""
        with open(map_path, encoding="utf-8", errors="replace") as map_file:
            map_text = map_file.read()
        if edit_image is None and edit_map is None:
            return image_path, map_path
        copy_path = os.path.join(self.directory, name.replace(" ", "_") + ".exe")
        pe = pefile.PE(image_path)
        if edit_image:
            edit_image(pe, map_text)
        pe.write(copy_path)
        pe.close()
        copy_map = copy_path + ".map"
        with open(copy_map, "w", encoding="utf-8") as map_file:
            map_file.write(edit_map(map_text) if edit_map else map_text)
        return copy_path, copy_map

    def test_each_broken_image_fails_by_name(self):
        for name, image, edit_image, edit_map, expected in BROKEN_IMAGE_CASES:
            with self.subTest(name):
                image_path, map_path = self.copy_with_edits(name, *image_and_map(image), edit_image, edit_map)
                failed, output = failed_image_checks_for(image_path, map_path)
                self.assertEqual([check for check, _ in expected], failed, output)
                lines = output.splitlines()
                for check, phrase in expected:
                    line = next((line for line in lines if line.startswith(f"FAIL  {check}: ")), "")
                    self.assertIn(phrase, line, output)


if __name__ == "__main__":
    SHIPPED_MANIFEST_PATH, SHIPPED_SAVER, BROKEN_IMAGES = sys.argv[1:4]
    del sys.argv[1:4]
    with open(SHIPPED_MANIFEST_PATH, encoding="utf-8") as manifest_file:
        SHIPPED_MANIFEST = manifest_file.read()
    unittest.main(verbosity=2)
