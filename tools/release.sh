#!/usr/bin/env bash
# Builds the Windows release from the 32-bit product: formsplit-<version>-
# win32.zip, its symbols archive formsplit-<version>-win32-symbols.zip and
# SHA256SUMS in out/win-release/package.
#
#   tools/release.sh [--sign KEY.pfx [--timestamp URL]]
#
# Unsigned, the same bytes from any clone of the same commit. With --sign,
# both programs are signed with Authenticode by the key and certificate in
# KEY.pfx before anything is packed (see tools/sign-program.sh: the key's
# password comes from FORMSPLIT_SIGN_PASSWORD); --timestamp adds the
# countersignature of an RFC 3161 timestamp server, as a real release wants.
# The symbols archive keeps the programs as linked, the same code at the
# same addresses as the signed ones.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

usage() {
    echo "usage: $0 [--sign KEY.pfx [--timestamp URL]]" >&2
    exit 2
}

key=
timestamp=
while [ $# -gt 0 ]; do
    case "$1" in
        --sign) [ $# -ge 2 ] || usage; key=$2; shift 2 ;;
        --timestamp) [ $# -ge 2 ] || usage; timestamp=$2; shift 2 ;;
        *) usage ;;
    esac
done
if [ -n "$timestamp" ] && [ -z "$key" ]; then
    echo "release: --timestamp goes with --sign" >&2
    exit 2
fi
if [ -n "$key" ]; then
    if [ ! -r "$key" ] || [ ! -f "$key" ]; then
        echo "release: cannot read the key $key" >&2
        exit 2
    fi
    key=$(cd "$(dirname "$key")" && pwd)/$(basename "$key")
fi
"$top/tools/install-deps.sh"

# Both signing settings are given on every run: a release without --sign
# after one with it is unsigned. Each is given as a STRING, so that a build
# folder of an earlier version, which kept the key as a FILEPATH, does not
# cut a path that holds a ";" into a list.
build="$top/out/win-release"
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
      -DFORMSPLIT_WERROR=ON -DFORMSPLIT_SIGN_KEY:STRING="$key" -DFORMSPLIT_SIGN_TIMESTAMP:STRING="$timestamp" \
      >/dev/null
cmake --build "$build" -j"$(nproc)" --target release >/dev/null
echo "in $build/package${key:+, signed with $key}:"
cat "$build/package/SHA256SUMS"
