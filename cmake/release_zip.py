#!/usr/bin/python3
"""Rewrites the release ZIP that cpack made so that every build of one commit gives the same bytes.

    release_zip.py ZIP SOURCE_DIR [ADDRESS]
    release_zip.py --entry-time SOURCE_DIR


cpack's ZIP carries what differs between builds: each file's modification,
access and change times (the "UT" field), its owner's user and group numbers
(the "ux" field), and a DOS time in the build machine's time zone. The new ZIP
holds the same files and a SHA256SUMS of them, sorted by name, with no extra
fields, the Unix modes 644 (755 for a file cpack stored as executable) and one
time for every entry: SOURCE_DATE_EPOCH when it is set, else the time of the
commit checked out in SOURCE_DIR, else 1980-01-01, the earliest a ZIP can say.
The time is written as UTC, so the time zone of the build does not matter.

When QUILLMOOR_SIGNING_KEY names a key (sign_saver.py says how it is given),
the saver is signed, with the entries' time as its signing time and ADDRESS,
the project's, in its signature; the ZIP then holds the signed saver, its
detached signature and the sums of those. Without a key the ZIP is the
unsigned one, byte for byte what it was before signing was a step.

With --entry-time it prints that time, in seconds since 1970, and nothing
else: the time the scripts that sign or check a release hold its signature to.
"""

import hashlib
import os
import subprocess
import sys
import tempfile
import time
import zipfile

import sign_saver

SUMS_NAME = "SHA256SUMS"
SAVER_NAME = "quillmoor.scr"
SIGNATURE_NAME = SAVER_NAME + ".p7s"

# 1980-01-01 00:00:00 UTC: DOS dates start there.
ZIP_EPOCH = 315532800

UNIX_FILE = 0o100000
MADE_ON_UNIX = 3


def release_time(source_dir):
    """Seconds since 1970 of the release's entries."""
    fixed = os.environ.get("SOURCE_DATE_EPOCH")
    if fixed:
        return int(fixed)
    try:
        committed = subprocess.run(
            ["git", "-C", source_dir, "log", "-1", "--format=%ct"],
            check=True, capture_output=True, text=True).stdout.strip()
        return int(committed)
    except (OSError, subprocess.CalledProcessError, ValueError):
        # Not a checkout (an unpacked source archive): still one fixed time.
        return ZIP_EPOCH


def entry_time(source_dir):
    """The one time of every entry, and of the signature: a ZIP keeps even
    seconds, from 1980 on, so the signature carries the very time that every
    entry shows."""
    seconds = max(release_time(source_dir), ZIP_EPOCH)
    return seconds - seconds % 2


def fixed_entry(name, mode, date_time):
    entry = zipfile.ZipInfo(name, date_time)
    entry.compress_type = zipfile.ZIP_DEFLATED
    entry.create_system = MADE_ON_UNIX
    entry.external_attr = (UNIX_FILE | mode) << 16
    return entry


def signed_files(files, signing_time, address, key):
    """FILES with the saver signed and its detached signature beside it."""
    with tempfile.TemporaryDirectory(prefix="quillmoor-signing-") as work:
        unsigned, signed, signature = (os.path.join(work, name) for name in ("unsigned.scr", "signed.scr", "saver.p7s"))
        with open(unsigned, "wb") as saver:
            saver.write(files[SAVER_NAME][0])
        sign_saver.sign_saver(unsigned, signed, signature, signing_time, address, key)
        with open(signed, "rb") as saver, open(signature, "rb") as detached:
            files = dict(files)
            files[SAVER_NAME] = (saver.read(), files[SAVER_NAME][1])
            files[SIGNATURE_NAME] = (detached.read(), 0o644)
    return files


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--entry-time":
        print(entry_time(sys.argv[2]))
        return
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    zip_path, source_dir = sys.argv[1], sys.argv[2]
    address = sys.argv[3] if len(sys.argv) == 4 else ""

    with zipfile.ZipFile(zip_path) as made:
        files = {}
        for entry in made.infolist():
            if entry.is_dir():
                continue
            executable = (entry.external_attr >> 16) & 0o111
            files[entry.filename] = (made.read(entry), 0o755 if executable else 0o644)
    if SUMS_NAME in files:
        sys.exit(f"{zip_path} already holds a {SUMS_NAME}")

    time_of_entries = entry_time(source_dir)
    try:
        key = sign_saver.signing_key()
        if key is None:
            print(f"release_zip.py: {zip_path} is unsigned: no {sign_saver.KEY_VARIABLE} is given")
        elif SAVER_NAME not in files:
            sys.exit(f"release_zip.py: {zip_path} holds no {SAVER_NAME} to sign")
        else:
            files = signed_files(files, time_of_entries, address, key)
            print(f"release_zip.py: {zip_path} holds {SAVER_NAME} signed, and its signature {SIGNATURE_NAME}")
    except sign_saver.SigningError as error:
        sys.exit(f"release_zip.py: {error}")

    # The format sha256sum -c reads: the digest, two blanks, the name.
    sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n"
                   for name, (data, _) in sorted(files.items()))
    files[SUMS_NAME] = (sums.encode("ascii"), 0o644)

    date_time = time.gmtime(time_of_entries)[:6]
    rewritten = zip_path + ".fixed"
    with zipfile.ZipFile(rewritten, "w") as archive:
        for name in sorted(files):
            data, mode = files[name]
            archive.writestr(fixed_entry(name, mode, date_time), data)
    os.replace(rewritten, zip_path)


if __name__ == "__main__":
    main()
