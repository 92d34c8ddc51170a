#!/usr/bin/python3
"""The download check (scripts/check-download.sh) given the release as it is signed and copies broken one way each.

    check_download_test.py SAVER

SAVER is the saver just built, which stands for the check's own build
(--built). Each case makes a ZIP as a download would be, signed with a
throwaway key made here, and runs the check on it; a broken download must end
1 with the one line that names its step.
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import pefile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
CHECK = os.path.join(SOURCE, "scripts", "check-download.sh")
sys.path.insert(0, os.path.join(SOURCE, "cmake"))
import sign_saver  # noqa: E402

# The release's time, as SOURCE_DATE_EPOCH gives it to the check; an even
# second, as the ZIP keeps it.
RELEASE_TIME = 1234567890
ADDRESS = "https://quillmoor.example.org/"
README = b"Quillmoor, a screen saver.\r\n"
# A byte of code, well inside .text.
CODE_OFFSET = 0x500

RELEASE = "the download is this source's release, signed"
UNSIGNED = "ok: the download is unsigned, and its saver is this build's, byte for byte"


def flipped(data, offset):
    return data[:offset] + bytes([data[offset] ^ 0x01]) + data[offset + 1:]


def with_checksum(data):
    """DATA with the header's checksum that a linker would have written."""
    pe = pefile.PE(data=data)
    pe.OPTIONAL_HEADER.CheckSum = pe.generate_checksum()
    fixed = bytes(pe.write())
    pe.close()
    return fixed


class CheckDownload(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="check-download-")
        for keys in ("keys", "other-keys"):
            subprocess.run(["bash", os.path.join(HERE, "throwaway_key.sh"), os.path.join(cls.work, keys),
                            "Quillmoor " + keys], check=True)
        with open(SAVER, "rb") as saver:
            cls.built = saver.read()
        cls.signings = {}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def signed(self, unsigned, when=RELEASE_TIME, keys="keys", timestamped=False):
        """(signed saver, detached signature) of UNSIGNED, as the release signs it; with a
        timestamp of osslsigncode's own authority when TIMESTAMPED."""
        wanted = (hashlib.sha256(unsigned).hexdigest(), when, keys, timestamped)
        if wanted not in self.signings:
            authority = f"{os.path.join(self.work, keys, 'tsa.pem')} {os.path.join(self.work, keys, 'tsa.key')}"
            os.environ.pop(sign_saver.TEST_AUTHORITY_VARIABLE, None)
            if timestamped:
                os.environ[sign_saver.TEST_AUTHORITY_VARIABLE] = authority
            folder = tempfile.mkdtemp(dir=self.work)
            paths = [os.path.join(folder, name) for name in ("unsigned.scr", "signed.scr", "saver.p7s")]
            with open(paths[0], "wb") as file:
                file.write(unsigned)
            key = (os.path.join(self.work, keys, "signer.p12"), os.path.join(self.work, keys, "passphrase"))
            sign_saver.sign_saver(*paths, when, ADDRESS, key)
            with open(paths[1], "rb") as saver, open(paths[2], "rb") as signature:
                self.signings[wanted] = (saver.read(), signature.read())
        return self.signings[wanted]

    def download(self, name, files, sums_of=None):
        """A ZIP of FILES (name: bytes) and their SHA256SUMS (of SUMS_OF's bytes where given)."""
        listed = dict(files, **(sums_of or {}))
        sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {entry}\n" for entry, data in sorted(listed.items()))
        path = os.path.join(self.work, name.replace(" ", "_") + ".zip")
        with zipfile.ZipFile(path, "w") as archive:
            for entry, data in sorted(dict(files, SHA256SUMS=sums.encode("ascii")).items()):
                archive.writestr(entry, data)
        return path

    def release(self, saver, signature):
        return {"README.txt": README, "quillmoor.scr": saver, "quillmoor.scr.p7s": signature}

    def cases(self):
        """name, the download's files, the sums' stand-ins, the exit status, the last line's start."""
        saver, signature = self.signed(self.built)
        later_saver, later_signature = self.signed(self.built, RELEASE_TIME + 2)
        other_build = with_checksum(flipped(self.built, CODE_OFFSET))
        other_saver, other_signature = self.signed(other_build)
        other_key_saver, other_key_signature = self.signed(self.built, keys="other-keys")
        stamped_saver, stamped_signature = self.signed(self.built, timestamped=True)
        return [
            ("the release as signed", self.release(saver, signature), None, 0, RELEASE),
            ("the release signed and timestamped", self.release(stamped_saver, stamped_signature), None, 0,
             RELEASE),
            ("the unsigned release of this build", {"README.txt": README, "quillmoor.scr": self.built}, None, 0,
             UNSIGNED),
            ("one changed byte in the signed saver's code", self.release(flipped(saver, CODE_OFFSET), signature),
             None, 1, "FAILED: the saver without its signature: the download's saver without its signature is "
                      "not this build"),
            ("one changed byte in the signed saver's certificate table",
             self.release(flipped(saver, len(saver) - 300), signature), None, 1,
             "FAILED: the published signature: quillmoor.scr.p7s attached to this build is not the download's saver"),
            ("signed at another time", self.release(later_saver, later_signature), None, 1,
             "FAILED: the signing time: the saver was signed at 2009-02-13 23:31:32 UTC, not at the release's "
             "time, 2009-02-13 23:31:30 UTC"),
            ("the saver signed at another time than its published signature", self.release(later_saver, signature),
             None, 1, "FAILED: the published signature: "),
            ("the signature attached to a build of another commit", self.release(other_saver, other_signature),
             None, 1, "FAILED: the saver without its signature: "),
            ("the published signature of a build of another commit", self.release(saver, other_signature), None, 1,
             "FAILED: the published signature: "),
            ("a signature made with another key", self.release(other_key_saver, other_key_signature), None, 1,
             "FAILED: verifying: the signature does not verify against "),
            ("a truncated certificate table", self.release(saver[:-100], signature), None, 1,
             "FAILED: removing the signature: osslsigncode could not remove the download's signature"),
            ("sums of another saver", self.release(saver, signature), {"quillmoor.scr": other_saver}, 1,
             "FAILED: sums: the ZIP's SHA256SUMS do not match its files"),
            ("an unsigned saver of another build", {"README.txt": README, "quillmoor.scr": other_build}, None, 1,
             "FAILED: the unsigned saver: the download's saver is not this build's"),
        ]

    def test_signing_twice_gives_the_same_bytes_and_a_timestamp_verifies(self):
        first = self.signed(self.built)
        self.signings.clear()
        self.assertEqual(first, self.signed(self.built), "two signings of one build with one key differ")
        stamped, _ = self.signed(self.built, timestamped=True)
        path = os.path.join(self.work, "stamped.scr")
        with open(path, "wb") as file:
            file.write(stamped)
        ca = os.path.join(self.work, "keys", "ca.pem")
        run = subprocess.run(["osslsigncode", "verify", "-in", path, "-CAfile", ca, "-TSA-CAfile", ca],
                             capture_output=True, text=True, check=False)
        self.assertEqual(0, run.returncode, run.stdout + run.stderr)
        self.assertIn("Timestamp Server Signature verification: ok", run.stdout, run.stdout)

    def test_each_download(self):
        environment = dict(os.environ, SOURCE_DATE_EPOCH=str(RELEASE_TIME))
        ca = os.path.join(self.work, "keys", "ca.pem")
        for name, files, sums_of, status, last_line in self.cases():
            with self.subTest(name):
                run = subprocess.run(["bash", CHECK, "--built", SAVER, self.download(name, files, sums_of), ca],
                                     capture_output=True, text=True, check=False, env=environment)
                output = run.stdout + run.stderr
                self.assertEqual(status, run.returncode, output)
                lines = run.stdout.splitlines()
                self.assertEqual(last_line, lines[-1][:len(last_line)] if lines else "", output)
                self.assertEqual(status != 0, sum(line.startswith("FAILED") for line in lines) == 1, output)


if __name__ == "__main__":
    SAVER = os.path.realpath(sys.argv[1])
    del sys.argv[1]
    unittest.main(verbosity=2)
