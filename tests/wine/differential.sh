#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# The Linux build and the Windows build on the same few hundred batches:
#
#   tests/wine/differential.sh <Linux build directory> <32-bit build directory> [<64-bit build directory>]
#
# Every batch (differential.py make: the fuzzer's corpus, batches around the
# 64 KiB load boundary and the 1 MiB header limit, seeded random ones) goes
# through out/linux's formsplit and through formsplit.exe under Wine (the
# same build and Wine as run.sh, see wine_setup.sh), each in a folder of its
# own, with no form program registered. Every file written (byte for byte,
# the list file among them), the exit status and the report's second line
# must agree.
#
# Wine starts are what costs: one cmd runs a batch file that runs every
# case, each through unattended.exe on a window station nobody sees, so
# that the report goes to a redirected standard error and no box waits.
# Prints the build, the number of cases, a line for each case that differs,
# the time taken and a closing count; exits non-zero when a case differs.
set -u

if [ $# -lt 2 ] || [ $# -gt 3 ] || [ ! -d "$1" ] || [ ! -d "$2" ]; then
    echo "usage: $0 <Linux build directory> <32-bit build directory> [<64-bit build directory>]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
linux_formsplit=$(cd "$1" && pwd)/driver/formsplit
# shellcheck source=wine_setup.sh
source "$here/wine_setup.sh"
choose_wine_route "$2" "${3:-}"
echo "differential: Linux build against $runs"

formsplit=$build/driver/formsplit.exe
unattended=$build/tests/wine/helpers/unattended.exe
for program in "$linux_formsplit" "$formsplit" "$unattended"; do
    if [ ! -f "$program" ]; then
        echo "differential: $program is missing: build it first" >&2
        exit 2
    fi
done

RunLimit=20000   # milliseconds that one formsplit.exe may take
WineLimit=170    # seconds for the whole Windows side
started=$(date +%s)

work=$build/differential
rm -rf "$work"
mkdir -p "$work"
python3 "$here/differential.py" make "$work/linux" || exit 2
cp -r "$work/linux" "$work/windows"
cases=("$work/linux"/*/)

# The Linux side; a registry file that does not exist registers no form
# program.
for case_dir in "${cases[@]}"; do
    (cd "$case_dir" &&
        FORMSPLIT_REGISTRY=$work/no-registry timeout 20 "$linux_formsplit" batch.xml 2>err.txt
        echo $? >status.txt)
done

# The Windows side: one batch file for every case.
{
    printf '@echo off\r\n'
    printf 'reg delete HKCU\\Software\\Ormu6 /f >nul 2>&1\r\n'
    for case_dir in "${cases[@]}"; do
        printf 'cd /d "%s"\r\n' "$(windows_path "$work/windows/$(basename "$case_dir")")"
        printf '"%s" %d "%s" batch.xml 2>err.txt\r\n' \
            "$(windows_path "$unattended")" "$RunLimit" "$(windows_path "$formsplit")"
        printf '>status.txt echo %%ERRORLEVEL%%\r\n'
    done
    printf 'exit /b 0\r\n'
} >"$work/all.bat"
start_wine
trap stop_wine EXIT
(cd "$work" && timeout "$WineLimit" "$wine" cmd /c all.bat) ||
    echo "differential: the Windows side did not finish (status $?; a time-out is 124)"

echo "differential: ${#cases[@]} cases run in $(($(date +%s) - started)) s"
python3 "$here/differential.py" compare "$work/linux" "$work/windows"
