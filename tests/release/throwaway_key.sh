#!/usr/bin/env bash
# Makes a throwaway signing setup in DIR, readable by its owner alone, for a
# test run: a CA (ca.pem, and ca.der for Windows), a code-signing key and
# certificate it issued, as the release takes them (signer.p12, its random
# passphrase in passphrase), and a timestamp authority's key and certificate
# (tsa.key, tsa.pem) for osslsigncode's own authority. Nothing of it is
# printed; the caller removes DIR.
#   throwaway_key.sh DIR [NAME]
set -euo pipefail
dir=$1
name=${2:-Quillmoor throwaway}
mkdir -p "$dir"
umask 077
log=$dir/openssl.log

quiet() { "$@" >"$log" 2>&1 || { echo "throwaway_key.sh: '$1 $2' failed:" >&2; cat "$log" >&2; exit 1; }; }

quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 3650 \
    -subj "/CN=$name CA" -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
quiet openssl x509 -in "$dir/ca.pem" -outform DER -out "$dir/ca.der"

# issue ROLE EXTENDED_USAGE: a key and a certificate for ROLE, issued by the CA.
issue() {
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' "$2" >"$dir/$1.ext"
    quiet openssl req -newkey rsa:2048 -nodes -keyout "$dir/$1.key" -out "$dir/$1.csr" -subj "/CN=$name $1"
    quiet openssl x509 -req -in "$dir/$1.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -set_serial "$3" -days 3650 \
        -extfile "$dir/$1.ext" -out "$dir/$1.pem"
}
issue signer codeSigning 2
issue tsa critical,timeStamping 3

quiet openssl rand -hex -out "$dir/passphrase" 24
quiet openssl pkcs12 -export -inkey "$dir/signer.key" -in "$dir/signer.pem" -certfile "$dir/ca.pem" \
    -out "$dir/signer.p12" -passout "file:$dir/passphrase"
rm -f "$dir/signer.key" "$dir/ca.key" "$dir"/*.csr "$dir"/*.ext "$dir/ca.srl" "$log"
