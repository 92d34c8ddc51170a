#!/usr/bin/python3
"""The image checker's manifest rules, run on the shipped manifest and on copies broken one way each.

    check_saver_image_test.py MANIFEST
"""

import contextlib
import io
import os
import sys
import unittest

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


if __name__ == "__main__":
    with open(sys.argv.pop(1), encoding="utf-8") as manifest_file:
        SHIPPED_MANIFEST = manifest_file.read()
    unittest.main(verbosity=2)
