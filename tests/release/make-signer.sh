#!/usr/bin/env bash
# Makes a throwaway certificate authority and a code-signing key that it
# certifies, for the tests of signing only:
#
#   tests/release/make-signer.sh FOLDER [PASSWORD]
#
# writes FOLDER/authority.crt (the authority's certificate, for
# "osslsigncode verify -CAfile") and FOLDER/signer.pfx (the key, its
# certificate and the authority's, locked with PASSWORD, empty when not
# given). Both live a day; FOLDER is the caller's to remove. The password
# reaches openssl through its environment, not its command line.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 FOLDER [PASSWORD]" >&2
    exit 2
fi
folder=$1
mkdir -p "$folder"
cd "$folder"
quiet() { "$@" 2>/dev/null >&2 || { echo "make-signer: $1 $2 failed" >&2; exit 1; }; }

quiet openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=formsplit test authority" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout authority.key -out authority.crt
quiet openssl req -newkey rsa:2048 -nodes -subj "/CN=formsplit test publisher" \
    -keyout signer.key -out signer.csr
printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=codeSigning \
    >signer.ext
quiet openssl x509 -req -days 1 -in signer.csr -CA authority.crt -CAkey authority.key -CAcreateserial \
    -extfile signer.ext -out signer.crt
SIGNER_PASSWORD=${2:-} quiet openssl pkcs12 -export -inkey signer.key -in signer.crt -certfile authority.crt \
    -passout env:SIGNER_PASSWORD -out signer.pfx
rm -f authority.key authority.srl signer.key signer.csr signer.ext signer.crt
