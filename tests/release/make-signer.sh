#!/usr/bin/env bash
# Makes a throwaway certificate authority, a code-signing key and an RFC
# 3161 timestamp authority that it certifies, for the tests of signing only:
#
#   tests/release/make-signer.sh FOLDER [PASSWORD]
#
# writes FOLDER/authority.crt (the authority's certificate, for
# "osslsigncode verify -CAfile" and "-TSA-CAfile"), FOLDER/signer.pfx (the
# key, its certificate and the authority's, locked with PASSWORD, empty
# when not given), and what "openssl ts -reply -config FOLDER/timestamp.cnf"
# answers a timestamp request with: FOLDER/timestamp.key and
# FOLDER/timestamp.crt. All live a day; FOLDER is the caller's to remove.
# The password reaches openssl through its environment, not its command
# line.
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

quiet openssl req -newkey rsa:2048 -nodes -subj "/CN=formsplit test timestamps" \
    -keyout timestamp.key -out timestamp.csr
printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature \
    extendedKeyUsage=critical,timeStamping >timestamp.ext
quiet openssl x509 -req -days 1 -in timestamp.csr -CA authority.crt -CAkey authority.key -CAcreateserial \
    -extfile timestamp.ext -out timestamp.crt
echo 01 >timestamp.serial
cat >timestamp.cnf <<EOF
[ tsa ]
default_tsa = throwaway
[ throwaway ]
serial = $PWD/timestamp.serial
signer_cert = $PWD/timestamp.crt
signer_key = $PWD/timestamp.key
certs = $PWD/authority.crt
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
rm -f authority.key authority.srl signer.key signer.csr signer.ext signer.crt timestamp.csr timestamp.ext
