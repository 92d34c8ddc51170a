#!/usr/bin/python3
"""The ZIP check's rules, run on a ZIP made as the release's is and on copies broken one way each.

    check_package_test.py SAVER

SAVER is the saver just built: the ZIP check compares the archived one with it.
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_package.sh")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "cmake"))
import sign_saver  # noqa: E402
ENTRY_TIME = (2009, 2, 13, 23, 31, 30)
ENTRY_TIME_TEXT = "2009-02-13 23:31:30"
README = b"Quillmoor, a screen saver.\r\n"

# What each rule of the check prints when it refuses a ZIP.
LISTING = "lists:"
STALE_SAVER = "differs from"
SUMS_DO_NOT_MATCH = "sha256sum -c SHA256SUMS after unpacking"
SUMS_NAMES = "SHA256SUMS names:"
ENTRIES = "differ from the fixed ones"
SIGNATURE = "is not the ZIP's quillmoor.scr"
RULE_MESSAGES = (LISTING, STALE_SAVER, SUMS_DO_NOT_MATCH, SUMS_NAMES, ENTRIES, SIGNATURE)


def sums_of(files):
    return "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in files).encode("ascii")


def shipped_entries(saver):
    """name, bytes, Unix mode, time, system it was made on, extra fields: the ZIP as the release makes it."""
    files = [("README.txt", README), ("quillmoor.scr", saver)]
    return [
        ["README.txt", README, 0o644, ENTRY_TIME, 3, b""],
        ["SHA256SUMS", sums_of(files), 0o644, ENTRY_TIME, 3, b""],
        ["quillmoor.scr", saver, 0o755, ENTRY_TIME, 3, b""],
    ]


def entry(entries, name):
    return next(item for item in entries if item[0] == name)


def stale_saver(entries):
    """The saver of another build, with sums that agree with it."""
    saver = entry(entries, "quillmoor.scr")
    saver[1] = saver[1][:-1] + bytes([saver[1][-1] ^ 1])
    entry(entries, "SHA256SUMS")[1] = sums_of([("README.txt", README), ("quillmoor.scr", saver[1])])


def sums_of_another_read_me(entries):
    entry(entries, "SHA256SUMS")[1] = sums_of([("README.txt", b"another read-me"),
                                              ("quillmoor.scr", entry(entries, "quillmoor.scr")[1])])


def sums_with_folder_names(entries):
    """Sums that check, but name the files as ./NAME."""
    sums = entry(entries, "SHA256SUMS")
    sums[1] = sums[1].replace(b"  ", b"  ./")


def sums_with_a_line_that_is_no_sum(entries):
    """The read-me's line with no hash in it: it checks nothing, and the
    saver's line still does."""
    sums = entry(entries, "SHA256SUMS")
    sums[1] = b"no-sum  README.txt\n" + sums[1].split(b"\n", 1)[1]


def sums_first(entries):
    entries.insert(0, entries.pop(1))


def another_entry(entries):
    entries.append(["notes.txt", b"notes", 0o644, ENTRY_TIME, 3, b""])


def set_field(name, field, value):
    def edit(entries):
        entry(entries, name)[field] = value
    return edit


# name, an edit of the shipped entries, an archive comment, and the messages
# the check must refuse the ZIP with; no other rule's message may appear.
BROKEN_ZIP_CASES = [
    ("the ZIP as it ships", None, b"", [], []),
    ("a stale saver", stale_saver, b"", [STALE_SAVER], ["quillmoor.scr in "]),
    ("sums that do not match", sums_of_another_read_me, b"", [SUMS_DO_NOT_MATCH], ["README.txt: FAILED"]),
    ("a line of the sums that is no sum", sums_with_a_line_that_is_no_sum, b"", [SUMS_DO_NOT_MATCH],
     ["improperly formatted"]),
    ("sums naming ./README.txt", sums_with_folder_names, b"", [SUMS_NAMES], ["./README.txt"]),
    ("the sums first", sums_first, b"", [LISTING], []),
    ("a fourth file", another_entry, b"", [LISTING], ["notes.txt"]),
    ("the read-me dated otherwise", set_field("README.txt", 3, (2020, 1, 1, 0, 0, 0)), b"", [ENTRIES],
     [f"README.txt: time 2020-01-01 00:00:00, expected {ENTRY_TIME_TEXT}"]),
    ("a time field", set_field("quillmoor.scr", 5, b"UT\x05\x00\x01\x00\x00\x00\x00"), b"", [ENTRIES],
     ["quillmoor.scr: 9 bytes of extra fields"]),
    ("the saver not executable", set_field("quillmoor.scr", 2, 0o644), b"", [ENTRIES],
     ["quillmoor.scr: made on system 3 with mode 100644, expected 3 and 100755"]),
    ("made on DOS", set_field("SHA256SUMS", 4, 0), b"", [ENTRIES],
     ["SHA256SUMS: made on system 0 with mode 100644, expected 3 and 100644"]),
    ("an archive comment", None, b"built here", [ENTRIES], ["archive comment b'built here'"]),
]


def signed_entries(saver, signed, signature):
    """The entries of a signed release: the saver signed, its detached signature, and the sums of those."""
    files = [("README.txt", README), ("quillmoor.scr", signed), ("quillmoor.scr.p7s", signature)]
    return [
        ["README.txt", README, 0o644, ENTRY_TIME, 3, b""],
        ["SHA256SUMS", sums_of(files), 0o644, ENTRY_TIME, 3, b""],
        ["quillmoor.scr", signed, 0o755, ENTRY_TIME, 3, b""],
        ["quillmoor.scr.p7s", signature, 0o644, ENTRY_TIME, 3, b""],
    ]


def signed_files(entries):
    return [(name, data) for name, data, *_ in entries if name != "SHA256SUMS"]


def signed_stale_saver(entries):
    """A saver signed over another build, with sums that agree with it."""
    saver = entry(entries, "quillmoor.scr")
    saver[1] = saver[1][:0x500] + bytes([saver[1][0x500] ^ 1]) + saver[1][0x501:]
    entry(entries, "SHA256SUMS")[1] = sums_of(signed_files(entries))


def another_signature(entries):
    """A detached signature that is not the signed saver's, with sums that agree with it."""
    entry(entries, "quillmoor.scr.p7s")[1] = OTHER_SIGNATURE
    entry(entries, "SHA256SUMS")[1] = sums_of(signed_files(entries))


def signature_not_summed(entries):
    entry(entries, "SHA256SUMS")[1] = sums_of(signed_files(entries)[:2])


# As above, for a signed release.
SIGNED_ZIP_CASES = [
    ("the signed ZIP as it ships", None, [], []),
    # Its signature then is not the one published beside it either.
    ("a signed saver of another build", signed_stale_saver, [STALE_SAVER, SIGNATURE],
     ["without its signature differs from"]),
    ("the signature of another signing", another_signature, [SIGNATURE], ["quillmoor.scr.p7s in "]),
    ("the signature left out of the sums", signature_not_summed, [SUMS_NAMES],
     ["expected README.txt quillmoor.scr quillmoor.scr.p7s"]),
    ("the signature executable", set_field("quillmoor.scr.p7s", 2, 0o755), [ENTRIES],
     ["quillmoor.scr.p7s: made on system 3 with mode 100755, expected 3 and 100644"]),
]


def write_zip(path, entries, comment):
    with zipfile.ZipFile(path, "w") as archive:
        for name, data, mode, when, system, extra in entries:
            info = zipfile.ZipInfo(name, when)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = system
            info.external_attr = (0o100000 | mode) << 16
            info.extra = extra
            archive.writestr(info, data)
        archive.comment = comment


class ZipRules(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="broken-zip-")

    def tearDown(self):
        shutil.rmtree(self.directory)

    def check_refuses(self, name, entries, comment, rules, phrases):
        work = tempfile.mkdtemp(dir=self.directory)
        zip_path = os.path.join(work, "Quillmoor-1.0.0-win32.zip")
        write_zip(zip_path, entries, comment)
        run = subprocess.run(["bash", CHECK, "--zip", zip_path, SAVER, ENTRY_TIME_TEXT, work],
                             capture_output=True, text=True, check=False)
        self.assertEqual(1 if rules else 0, run.returncode, run.stderr)
        self.assertEqual(rules, [rule for rule in RULE_MESSAGES if rule in run.stderr], run.stderr)
        for phrase in phrases:
            self.assertIn(phrase, run.stderr)

    def test_each_broken_zip_is_refused_with_its_message(self):
        with open(SAVER, "rb") as saver_file:
            saver = saver_file.read()
        for name, edit, comment, rules, phrases in BROKEN_ZIP_CASES:
            with self.subTest(name):
                entries = shipped_entries(saver)
                if edit:
                    edit(entries)
                self.check_refuses(name, entries, comment, rules, phrases)

    def test_each_broken_signed_zip_is_refused_with_its_message(self):
        with open(SAVER, "rb") as saver_file:
            saver = saver_file.read()
        for name, edit, rules, phrases in SIGNED_ZIP_CASES:
            with self.subTest(name):
                entries = signed_entries(saver, SIGNED, SIGNATURE_BYTES)
                if edit:
                    edit(entries)
                self.check_refuses(name, entries, b"", rules, phrases)


def sign_with_throwaway_keys(saver, when):
    """The saver signed at WHEN, and its detached signature, with a key made for the run and removed."""
    work = tempfile.mkdtemp(prefix="signed-zip-")
    try:
        subprocess.run(["bash", os.path.join(HERE, "throwaway_key.sh"), os.path.join(work, "keys")], check=True)
        key = (os.path.join(work, "keys", "signer.p12"), os.path.join(work, "keys", "passphrase"))
        signed, signature = os.path.join(work, "signed.scr"), os.path.join(work, "signed.p7s")
        sign_saver.sign_saver(saver, signed, signature, when, "https://quillmoor.example.org/", key)
        with open(signed, "rb") as signed_file, open(signature, "rb") as signature_file:
            return signed_file.read(), signature_file.read()
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    SAVER = sys.argv.pop(1)
    SIGNED, SIGNATURE_BYTES = sign_with_throwaway_keys(SAVER, 1234567890)
    _, OTHER_SIGNATURE = sign_with_throwaway_keys(SAVER, 1234567892)
    unittest.main(verbosity=2)
