#!/usr/bin/env bash
# The signed saver as Windows itself judges it: WinVerifyTrust (through the
# trust_check fixture, with the throwaway root in the user's Root store) must
# trust the signed file, and refuse the same file with one byte of code
# changed, the unsigned saver, and the saver signed under another root. Where
# this Wine does not check what Windows checks, the test says so, with what it
# answered, and osslsigncode verify stands in for it on that file.
# Run by with_throwaway_key.sh --sign, under scripts/with-wine.sh:
#   trust_test.sh SIGNED UNSIGNED TRUST_CHECK_EXE
set -euo pipefail
signed=$1
unsigned=$2
checker=$3
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
: "${WINEPREFIX:?run under scripts/with-wine.sh}"
: "${QUILLMOOR_TEST_KEYS:?run under with_throwaway_key.sh}"

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-trust.XXXXXX")
trap 'rm -rf "$work"' EXIT

cp "$signed" "$work/signed.scr"
cp "$unsigned" "$work/unsigned.scr"
# One byte of code, well inside .text.
cp "$signed" "$work/changed.scr"
byte=$(od -An -tu1 -j $((0x500)) -N1 "$signed" | tr -d ' ')
printf "\\$(printf '%03o' $((byte ^ 1)))" | dd of="$work/changed.scr" bs=1 seek=$((0x500)) conv=notrunc status=none
# The same saver signed with another key, under a root the store is not given.
bash "$here/throwaway_key.sh" "$work/other" "Quillmoor other"
QUILLMOOR_SIGNING_KEY=$work/other/signer.p12 QUILLMOOR_SIGNING_PASSWORD_FILE=$work/other/passphrase \
    /usr/bin/python3 "$source/cmake/sign_saver.py" "$unsigned" "$work/other-root.scr" "$work/other-root.p7s" \
    315532800 "https://quillmoor.example.org/"

# file | WinVerifyTrust's answer on Windows | what it means | whether
# osslsigncode may stand in where this Wine trusts the file. The signed and
# the unsigned file never fall back: they show that the system was asked.
cases=(
    "signed.scr|0x00000000|trusted|no"
    "changed.scr|0x80096010|TRUST_E_BAD_DIGEST|yes"
    "unsigned.scr|0x800b0100|TRUST_E_NOSIGNATURE|no"
    "other-root.scr|0x800b0109|CERT_E_UNTRUSTEDROOT|yes"
)
files=()
for case in "${cases[@]}"; do
    files+=("Z:$work/${case%%|*}")
done
if ! wine "$checker" "Z:$QUILLMOOR_TEST_CA_DER" "${files[@]}" </dev/null >"$work/answers" 2>"$work/errors"; then
    tr -d '\r' <"$work/answers"
    tr -d '\r' <"$work/errors" >&2
    echo "FAIL: trust_check could not put the throwaway root in the user's Root store, or take it out" >&2
    exit 1
fi

status=0
for case in "${cases[@]}"; do
    IFS='|' read -r file expected meaning fallback <<<"$case"
    answer=$(tr -d '\r' <"$work/answers" | awk -v file="Z:$work/$file" '$1 == "trust" && $3 == file { print $2 }')
    if [ "$answer" = "$expected" ]; then
        echo "ok: $file: WinVerifyTrust answered $answer ($meaning)"
        continue
    fi
    if [ "$fallback" = yes ] && [ "$answer" = 0x00000000 ]; then
        # Wine trusts what Windows refuses here: the verdict falls to
        # osslsigncode, which must refuse it as Windows would.
        echo "note: $file: this Wine answered $answer where Windows answers $expected ($meaning):" \
            "it does not check that; osslsigncode verify stands in"
        if osslsigncode verify -in "$work/$file" -CAfile "$QUILLMOOR_TEST_CA" >"$work/verify.log" 2>&1; then
            echo "FAIL: $file: osslsigncode verify accepted it too" >&2
            status=1
        else
            echo "ok: $file: osslsigncode verify refused it"
        fi
        continue
    fi
    echo "FAIL: $file: WinVerifyTrust answered ${answer:-nothing}, expected $expected ($meaning)" >&2
    status=1
done
[ "$status" -eq 0 ] && echo "all passed"
exit "$status"
