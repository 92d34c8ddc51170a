#!/usr/bin/python3
"""Signs the release's saver with Authenticode (osslsigncode), the same bytes from every signing.

    sign_saver.py UNSIGNED SIGNED SIGNATURE SIGNING_TIME ADDRESS

The key is the PKCS#12 file QUILLMOOR_SIGNING_KEY names, its passphrase the
content of the file QUILLMOOR_SIGNING_PASSWORD_FILE names: osslsigncode reads
it there (-readpass), so it is never on a command line, where ps shows it to
every user. SIGNED is the signed saver; SIGNATURE the detached signature
(DER PKCS#7), which attached to UNSIGNED gives SIGNED again.

The signature is SHA-256 over the image, RSA PKCS#1 v1.5, which is
deterministic, with the signing time fixed (SIGNING_TIME, seconds since
1970): two signings of one build with one key give the same bytes. When
QUILLMOOR_TIMESTAMP_URL names an RFC 3161 authority, its timestamp is added;
it carries the authority's own time of the request, so each signing then
gives other bytes. The untimestamped form is the reproducible one.
QUILLMOOR_TIMESTAMP_TEST_AUTHORITY="CERTS KEY" has osslsigncode act as that
authority itself, for tests, answering with the present time as an
authority would.
"""

import os
import re
import subprocess
import sys
import time

KEY_VARIABLE = "QUILLMOOR_SIGNING_KEY"
PASSWORD_VARIABLE = "QUILLMOOR_SIGNING_PASSWORD_FILE"
TIMESTAMP_VARIABLE = "QUILLMOOR_TIMESTAMP_URL"
TEST_AUTHORITY_VARIABLE = "QUILLMOOR_TIMESTAMP_TEST_AUTHORITY"

PROGRAM_NAME = "Quillmoor"

# The version whose bytes the release's signatures are made and checked with:
# another version may order or encode the signature's attributes otherwise.
# Debian 12 has it in bookworm-backports (its own archive has 2.5).
REQUIRED_OSSLSIGNCODE = (2, 9)


class SigningError(Exception):
    pass


def signing_key():
    """(key, password file) from the environment; None when no key is given."""
    key = os.environ.get(KEY_VARIABLE)
    if not key:
        return None
    password_file = os.environ.get(PASSWORD_VARIABLE)
    if not password_file:
        raise SigningError(f"{KEY_VARIABLE} is set but {PASSWORD_VARIABLE} is not: "
                           "it must name the file that holds the key's passphrase")
    for what, path in (("key", key), ("passphrase file", password_file)):
        if not os.path.isfile(path):
            raise SigningError(f"the signing {what} {path} is not a file")
    return key, password_file


def osslsigncode_version():
    try:
        first = subprocess.run(["osslsigncode", "--version"], capture_output=True, text=True,
                               check=False).stdout.splitlines()
    except OSError:
        return None
    match = re.match(r"osslsigncode (\d+)\.(\d+)", first[0] if first else "")
    return (int(match.group(1)), int(match.group(2))) if match else None


def require_osslsigncode():
    found = osslsigncode_version()
    if found is None or found < REQUIRED_OSSLSIGNCODE:
        wanted = "%d.%d" % REQUIRED_OSSLSIGNCODE
        have = "none" if found is None else "%d.%d" % found
        raise SigningError(f"signing needs osslsigncode {wanted} (found {have}); "
                           "scripts/install-deps.sh installs it from bookworm-backports")


def run_osslsigncode(what, arguments):
    # Its output names files and certificates, never the passphrase; it is
    # shown only when the step fails.
    run = subprocess.run(["osslsigncode"] + arguments, capture_output=True, text=True, check=False)
    if run.returncode != 0:
        raise SigningError(f"osslsigncode could not {what}:\n{run.stdout}{run.stderr}")


def timestamp_arguments():
    url = os.environ.get(TIMESTAMP_VARIABLE)
    authority = os.environ.get(TEST_AUTHORITY_VARIABLE)
    if url:
        return ["-ts", url]
    if authority:
        certs, key = authority.split(" ", 1)
        return ["-TSA-certs", certs, "-TSA-key", key, "-TSA-time", str(int(time.time()))]
    return []


def sign_saver(unsigned, signed, signature, signing_time, address, key):
    """Writes SIGNED and its detached SIGNATURE from UNSIGNED, signed with KEY (signing_key())."""
    require_osslsigncode()
    key_file, password_file = key
    for path in (signed, signature):
        if os.path.exists(path):
            os.remove(path)
    run_osslsigncode("sign the saver", [
        "sign", "-pkcs12", key_file, "-readpass", password_file, "-h", "sha256",
        "-n", PROGRAM_NAME, "-i", address, "-time", str(signing_time),
        *timestamp_arguments(), "-in", unsigned, "-out", signed])
    run_osslsigncode("extract the signature", ["extract-signature", "-in", signed, "-out", signature])


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    unsigned, signed, signature, signing_time, address = sys.argv[1:]
    try:
        key = signing_key()
        if key is None:
            sys.exit(f"sign_saver.py: no {KEY_VARIABLE} given")
        sign_saver(unsigned, signed, signature, int(signing_time), address, key)
    except SigningError as error:
        sys.exit(f"sign_saver.py: {error}")


if __name__ == "__main__":
    main()
