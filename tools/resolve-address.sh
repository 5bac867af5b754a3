#!/usr/bin/env bash
# Turns the address of an error report into procedure, source file and line:
#
#   tools/resolve-address.sh [--symbols FILE] [--program NAME] ADDRESS
#
# ADDRESS is the one the report's first line gives, "An unhandled exception
# occurred at 0x0042D4AC :", with or without its 0x. The symbols are those
# of the release that tools/release.sh built in this checkout (out/win-
# release/package/formsplit-<version>-win32-symbols.zip), or FILE: the
# symbols archive of a downloaded release, or a program linked with debug
# information (such as a 64-bit test build's own). NAME picks the program
# of a symbols archive that gave the report: formsplit.exe (without
# --program) or formsplit-console.exe. Both are linked from the same
# objects, so an address of either lies in the same code; the program that
# gave the report is still the one to ask. The executable's
# format picks the MinGW-w64 addr2line: i686 for the 32-bit product, x86_64
# for the 64-bit test build. Both are linked at the image base the reports
# count from, so a report's address is the executable's own address.
#
# Prints what "addr2line -f -i -C" gives: for each procedure at the address,
# innermost first, inlined ones included, a line with its name and a line
# with its source file and line. Exits 1 when the address lies in no code
# that the debug information covers, 2 on wrong use.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

usage() {
    echo "usage: $0 [--symbols <symbols archive or program>] [--program formsplit.exe|formsplit-console.exe] <address>" >&2
    exit 2
}

symbols=
name=formsplit.exe
while [ $# -gt 1 ]; do
    case "$1" in
        --symbols) symbols=$2; shift 2 ;;
        --program) name=$2; shift 2 ;;
        *) usage ;;
    esac
done
[ $# -eq 1 ] || usage
address=${1#0[xX]}
if [[ ! $address =~ ^[0-9A-Fa-f]{1,8}$ ]]; then
    echo "resolve-address: '$1' is no address: give the eight hex digits of the report, such as 0x0042D4AC" >&2
    exit 2
fi

if [ -z "$symbols" ]; then
    version=$(sed -n 's/^project(formsplit VERSION \([^ ]*\).*/\1/p' "$top/CMakeLists.txt")
    symbols=$top/out/win-release/package/formsplit-$version-win32-symbols.zip
    if [ ! -f "$symbols" ]; then
        echo "resolve-address: no $symbols: run tools/release.sh first, or name the symbols with --symbols" >&2
        exit 2
    fi
fi
if [ ! -f "$symbols" ]; then
    echo "resolve-address: no file $symbols" >&2
    exit 2
fi

# A symbols archive holds the programs; the one named is taken out to a
# folder of this run's own.
program=$symbols
if [ "$(head -c 2 "$symbols")" = PK ]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    program=$scratch/$name
    python3 - "$symbols" "$name" "$program" <<'EOF' || exit 2
import sys
import zipfile
try:
    with zipfile.ZipFile(sys.argv[1]) as archive, open(sys.argv[3], "wb") as program:
        program.write(archive.read(sys.argv[2]))
except (OSError, zipfile.BadZipFile) as problem:
    sys.exit(f"resolve-address: {sys.argv[1]} is no symbols archive: {problem}")
except KeyError:
    sys.exit(f"resolve-address: {sys.argv[1]} holds no {sys.argv[2]}")
EOF
fi

# The machine field of the PE header, after "PE\0\0" at the offset that
# the MS-DOS header gives at 0x3C.
header=$(od -An -tu4 -j60 -N4 "$program" 2>/dev/null | tr -d ' ')
machine=$(od -An -tx2 -j$((${header:-0} + 4)) -N2 "$program" 2>/dev/null | tr -d ' ')
case "$machine" in
    014c) tools=i686-w64-mingw32 ;;
    8664) tools=x86_64-w64-mingw32 ;;
    *) echo "resolve-address: $symbols is no 32-bit or 64-bit Windows executable" >&2; exit 2 ;;
esac
if ! "$tools-objdump" -h "$program" | grep -q ' \.debug_info '; then
    echo "resolve-address: $symbols has no debug information: give the symbols archive, not a shipped program" >&2
    exit 2
fi

# addr2line's own -C cannot serve the 32-bit executable: it takes the
# leading "_" of a C++ name in the debug information for the underscore
# that 32-bit Windows symbols begin with, and then cannot read the rest.
# c++filt -n reads the names as they stand; a name of the symbol table does
# carry that underscore, which the sed drops.
resolved=$("$tools-addr2line" -f -i -e "$program" "0x$address" | sed 's/^__Z/_Z/' | "$tools-c++filt" -n)
printf '%s\n' "$resolved"
if [ "${resolved%%$'\n'*}" = "??" ]; then
    echo "resolve-address: 0x$address lies in no code of $symbols that has debug information" >&2
    exit 1
fi
