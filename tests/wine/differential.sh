#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# The Linux build and the Windows build on the same few hundred batches:
#
#   tests/wine/differential.sh [--run PATTERN]... <Linux build directory> <32-bit build directory> [<64-bit build directory>]
#
# With --run, only the batches whose names match one of the glob patterns
# (--run 'load-cr-*'; a name is the one differential.py make gives, without
# its number) are run: one batch or a few, to look into a difference.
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

usage() {
    echo "usage: $0 [--run PATTERN]... <Linux build directory> <32-bit build directory> [<64-bit build directory>]" >&2
    exit 2
}
patterns=()
while [ $# -gt 0 ]; do
    case $1 in
        --run) [ $# -ge 2 ] || usage; patterns+=("$2"); shift 2 ;;
        -*) usage ;;
        *) break ;;
    esac
done
if [ $# -lt 2 ] || [ $# -gt 3 ] || [ ! -d "$1" ] || [ ! -d "$2" ]; then
    usage
fi
here=$(cd "$(dirname "$0")" && pwd)
linux_formsplit=$(cd "$1" && pwd)/driver/formsplit
# shellcheck source=wine_setup.sh
source "$here/wine_setup.sh"
choose_wine_route "$2" "${3:-}"
echo "differential: Linux build against $runs"

formsplit=$build/driver/formsplit.exe
twin=$build/driver/formsplit-console.exe
unattended=$build/tests/wine/helpers/unattended.exe
for program in "$linux_formsplit" "$formsplit" "$twin" "$unattended"; do
    if [ ! -f "$program" ]; then
        echo "differential: $program is missing: build it first" >&2
        exit 2
    fi
done

RunLimit=20000   # milliseconds that one formsplit.exe may take
WineLimit=200    # seconds for the whole Windows side
ConsoleSample=3  # every third batch goes through the twin too
started=$(date +%s)

work=$build/differential
rm -rf "$work"
mkdir -p "$work"
python3 "$here/differential.py" make "$work/linux" || exit 2
# Batches that no pattern names go before either side runs them.
if [ ${#patterns[@]} -gt 0 ]; then
    for case_dir in "$work/linux"/*/; do
        name=$(basename "$case_dir")
        name=${name#*-}
        chosen=no
        for pattern in "${patterns[@]}"; do
            # shellcheck disable=SC2053  # the pattern is a glob on purpose
            [[ $name == $pattern ]] && chosen=yes
        done
        [ "$chosen" = yes ] || rm -rf "$case_dir"
    done
    if ! compgen -G "$work/linux/*/" >/dev/null; then
        echo "differential: no batch matches ${patterns[*]}" >&2
        exit 2
    fi
fi
cp -r "$work/linux" "$work/windows"
cases=("$work/linux"/*/)
twin_cases=()
for ((index = 0; index < ${#cases[@]}; index += ConsoleSample)); do
    twin_cases+=("$(basename "${cases[index]}")")
    mkdir -p "$work/windows-console/${twin_cases[-1]}"
    cp "${cases[index]}/batch.xml" "$work/windows-console/${twin_cases[-1]}/"
done

# The Linux side; a registry file that does not exist registers no form
# program.
for case_dir in "${cases[@]}"; do
    (cd "$case_dir" &&
        FORMSPLIT_REGISTRY=$work/no-registry timeout 20 "$linux_formsplit" batch.xml 2>err.txt
        echo $? >status.txt)
done

# The Windows side: one batch file for every case. Each line runs a case in
# its folder and records the status.
windows_case() {  # windows_case <case folder> <command line>
    printf 'cd /d "%s"\r\n%s batch.xml 2>err.txt\r\n>status.txt echo %%ERRORLEVEL%%\r\n' \
        "$(windows_path "$1")" "$2"
}
{
    printf '@echo off\r\n'
    printf 'reg delete HKCU\\Software\\Ormu6 /f >nul 2>&1\r\n'
    for case_dir in "${cases[@]}"; do
        windows_case "$work/windows/$(basename "$case_dir")" \
            "\"$(windows_path "$unattended")\" $RunLimit \"$(windows_path "$formsplit")\""
    done
    for name in "${twin_cases[@]}"; do
        windows_case "$work/windows-console/$name" "\"$(windows_path "$twin")\""
    done
    printf 'exit /b 0\r\n'
} >"$work/all.bat"
start_wine
trap stop_wine EXIT
(cd "$work" && timeout "$WineLimit" "$wine" cmd /c all.bat) ||
    echo "differential: the Windows side did not finish (status $?; a time-out is 124)"

echo "differential: ${#cases[@]} cases, ${#twin_cases[@]} of them through the twin too, run in $(($(date +%s) - started)) s"
python3 "$here/differential.py" compare "$work/linux" "$work/windows" "$work/windows-console"
