#!/usr/bin/env bash
# Runs COMMAND with a throwaway signing key given as the release takes one
# (QUILLMOOR_SIGNING_KEY, QUILLMOOR_SIGNING_PASSWORD_FILE), its CA in
# QUILLMOOR_TEST_CA (PEM) and QUILLMOOR_TEST_CA_DER, and the folder of the
# whole setup (throwaway_key.sh) in QUILLMOOR_TEST_KEYS; the folder is removed
# when COMMAND ends, however it ends.
#   with_throwaway_key.sh [--sign SAVER] COMMAND...
# With --sign, SAVER is first signed as the release signs it, at the time the
# release's entries would carry, and {signed} in any word of COMMAND stands
# for the path of the signed copy.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
saver=
if [ "${1-}" = --sign ]; then
    saver=$2
    shift 2
fi

keys=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-keys.XXXXXX")
trap 'rm -rf "$keys"' EXIT
bash "$here/throwaway_key.sh" "$keys"
export QUILLMOOR_SIGNING_KEY=$keys/signer.p12 QUILLMOOR_SIGNING_PASSWORD_FILE=$keys/passphrase
export QUILLMOOR_TEST_CA=$keys/ca.pem QUILLMOOR_TEST_CA_DER=$keys/ca.der QUILLMOOR_TEST_KEYS=$keys

command=("$@")
if [ -n "$saver" ]; then
    when=$(/usr/bin/python3 "$source/cmake/release_zip.py" --entry-time "$source")
    mkdir "$keys/signed"
    /usr/bin/python3 "$source/cmake/sign_saver.py" "$saver" "$keys/signed/quillmoor.scr" \
        "$keys/signed/quillmoor.scr.p7s" "$when" "https://quillmoor.example.org/"
    # Every row given {signed} holds what it checks to a signed file: one
    # that verifies, not the build's bytes under another name.
    if ! osslsigncode verify -in "$keys/signed/quillmoor.scr" -CAfile "$QUILLMOOR_TEST_CA" >"$keys/verify.log" 2>&1; then
        grep -iE 'verif|error|failed|signature' "$keys/verify.log" >&2 || true
        echo "with_throwaway_key.sh: the signed copy of $saver does not verify" >&2
        exit 1
    fi
    for k in "${!command[@]}"; do
        command[k]=${command[k]//\{signed\}/$keys/signed/quillmoor.scr}
    done
fi
# Not exec: the trap removes the folder once COMMAND has ended.
"${command[@]}"
