#!/usr/bin/env bash
# Signs a Windows program with Authenticode (SHA-256), as the release does
# with each program it ships:
#
#   tools/sign-program.sh [--timestamp URL] KEY.pfx PROGRAM.exe SIGNED.exe
#
# KEY.pfx is a PKCS#12 file holding the code-signing key and its
# certificate, with the chain up to the authority where it has it. The
# key's password is taken from the environment variable
# FORMSPLIT_SIGN_PASSWORD (unset or empty for a key without one), and
# reaches osslsigncode on its standard input, never on a command line that
# another user's ps could show. URL names an RFC 3161 timestamp server,
# whose countersignature keeps the signature valid after the certificate
# expires. SIGNED.exe is replaced; PROGRAM.exe is left as it is.
set -euo pipefail

usage() {
    echo "usage: $0 [--timestamp URL] KEY.pfx PROGRAM.exe SIGNED.exe" >&2
    exit 2
}

timestamp=()
if [ "${1:-}" = --timestamp ]; then
    [ $# -ge 2 ] || usage
    timestamp=(-ts "$2")
    shift 2
fi
[ $# -eq 3 ] || usage
key=$1 program=$2 signed=$3

# osslsigncode takes no empty password from a file: a key without one is
# opened without.
password=()
if [ -n "${FORMSPLIT_SIGN_PASSWORD:-}" ]; then
    password=(-readpass /dev/stdin)
fi
rm -f "$signed"
if ! printf '%s' "${FORMSPLIT_SIGN_PASSWORD:-}" |
    osslsigncode sign -pkcs12 "$key" "${password[@]}" -h sha256 "${timestamp[@]}" \
        -in "$program" -out "$signed" >/dev/null; then
    rm -f "$signed"
    echo "sign-program: cannot sign $program with $key" >&2
    exit 1
fi
