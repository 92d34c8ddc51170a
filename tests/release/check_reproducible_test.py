#!/usr/bin/python3
"""The rebuild check's comparison, given two stand-in builds that agree and others that differ, and a
stand-in release build held against the tested saver.

    check_reproducible_test.py SAVER

SAVER is the one this tree built; each stand-in build is a folder holding a
copy of it and a ZIP, as a release build lays them out.
"""

import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_reproducible.sh")
ZIP_NAME = "Quillmoor-1.0.0-win32.zip"
# An empty ZIP: the check compares bytes, whatever they hold.
STAND_IN_ZIP = b"PK\x05\x06" + bytes(18)


def flip_last_byte(path):
    with open(path, "r+b") as build_file:
        build_file.seek(-1, os.SEEK_END)
        last = build_file.read(1)
        build_file.seek(-1, os.SEEK_END)
        build_file.write(bytes([last[0] ^ 1]))


def changed(file):
    """An edit of the second build: one byte of FILE differs."""
    return lambda _first, second: flip_last_byte(os.path.join(second, file))


def without(which, file):
    """An edit of the first (0) or second (1) build: FILE is not there."""
    return lambda *builds: os.remove(os.path.join(builds[which], file))


def second_zip(which):
    """An edit of the first (0) or second (1) build: another ZIP beside its own."""
    return lambda *builds: shutil.copyfile(os.path.join(builds[which], "package", ZIP_NAME),
                                           os.path.join(builds[which], "package", "Quillmoor-0.9.0-win32.zip"))


# name, an edit of the two builds, the exit status, and what the check must print.
BUILD_CASES = [
    ("the same bytes", None, 0, ["same bytes: quillmoor.scr, sha256 ", f"same bytes: package/{ZIP_NAME}, sha256 "]),
    ("the savers differ", changed("quillmoor.scr"), 1,
     ["quillmoor.scr differs between {first} and {second}: 1 bytes;", f"same bytes: package/{ZIP_NAME}"]),
    ("the ZIPs differ", changed(f"package/{ZIP_NAME}"), 1,
     [f"package/{ZIP_NAME} differs between {{first}} and {{second}}: 1 bytes;", "same bytes: quillmoor.scr"]),
    ("no ZIP in the second build", without(1, f"package/{ZIP_NAME}"), 1,
     [f"package/{ZIP_NAME} differs between {{first}} and {{second}}"]),
    ("no ZIP in the first build", without(0, f"package/{ZIP_NAME}"), 1,
     ["expected one ZIP in {first}/package, found 0"]),
    ("two ZIPs in the first build", second_zip(0), 1, ["expected one ZIP in {first}/package, found 2"]),
]


def zip_holding(saver_bytes):
    """A ZIP whose quillmoor.scr holds SAVER_BYTES, or without one when None."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr("README.txt", "read me")
        if saver_bytes is not None:
            archive.writestr("quillmoor.scr", saver_bytes)
    return buffer.getvalue()


def flipped(data):
    return data[:-1] + bytes([data[-1] ^ 1])


# name, the released saver's bytes and its ZIP's (from the tested ones), the
# exit status, and what the check must print.
TESTED_CASES = [
    ("both are the tested saver", lambda tested: tested, lambda tested: tested, 0,
     ["the released saver is the tested one: {build}/quillmoor.scr", "the ZIP's saver is the tested one: "]),
    ("the released saver differs", flipped, lambda tested: tested, 1,
     ["the released saver {build}/quillmoor.scr is not the tested {tested}", "the ZIP's saver is the tested one"]),
    ("the ZIP's saver differs", lambda tested: tested, flipped, 1,
     [f"quillmoor.scr in {{build}}/package/{ZIP_NAME} is not the tested {{tested}}",
      "the released saver is the tested one"]),
    ("the ZIP holds no saver", lambda tested: tested, lambda tested: None, 1,
     [f"quillmoor.scr in {{build}}/package/{ZIP_NAME} is not the tested {{tested}}"]),
]


class RebuildComparison(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="rebuilds-")

    def tearDown(self):
        shutil.rmtree(self.directory)

    def stand_in_build(self, name):
        build = os.path.join(self.directory, name)
        os.makedirs(os.path.join(build, "package"))
        shutil.copyfile(SAVER, os.path.join(build, "quillmoor.scr"))
        with open(os.path.join(build, "package", ZIP_NAME), "wb") as zip_file:
            zip_file.write(STAND_IN_ZIP)
        return build

    def test_each_pair_of_builds(self):
        for number, (name, edit, status, phrases) in enumerate(BUILD_CASES):
            with self.subTest(name):
                first = self.stand_in_build(f"{number}/first")
                second = self.stand_in_build(f"{number}/build d, e")
                if edit:
                    edit(first, second)
                run = subprocess.run(["bash", CHECK, "--compare", first, second],
                                     capture_output=True, text=True, check=False)
                output = run.stdout + run.stderr
                self.assertEqual(status, run.returncode, output)
                for phrase in phrases:
                    self.assertIn(phrase.format(first=first, second=second), output)

    def test_the_released_saver_against_the_tested_one(self):
        with open(SAVER, "rb") as saver_file:
            tested = saver_file.read()
        for number, (name, released, zipped, status, phrases) in enumerate(TESTED_CASES):
            with self.subTest(name):
                build = os.path.join(self.directory, f"tested{number}")
                os.makedirs(os.path.join(build, "package"))
                with open(os.path.join(build, "quillmoor.scr"), "wb") as saver_file:
                    saver_file.write(released(tested))
                with open(os.path.join(build, "package", ZIP_NAME), "wb") as zip_file:
                    zip_file.write(zip_holding(zipped(tested)))
                run = subprocess.run(["bash", CHECK, "--tested", SAVER, build],
                                     capture_output=True, text=True, check=False)
                output = run.stdout + run.stderr
                self.assertEqual(status, run.returncode, output)
                for phrase in phrases:
                    self.assertIn(phrase.format(build=build, tested=SAVER), output)


if __name__ == "__main__":
    SAVER = sys.argv.pop(1)
    unittest.main(verbosity=2)
