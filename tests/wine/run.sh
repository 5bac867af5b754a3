#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# End-to-end tests of the Windows executable, run under Wine:
#
#   tests/wine/run.sh [--run PATTERN]... <32-bit build directory> [<64-bit build directory>]
#   tests/wine/run.sh --list [--run PATTERN]...
#
# Runs every case of the topics in tests/wine/topics/, or with --run only
# the cases whose names match one of the glob patterns (--run 'long-*'), each
# alone; --list prints the names instead. A pattern that matches no case is
# an error. harness.sh says how a case runs and how to add one.
#
# The cases run the 32-bit product where this host runs 32-bit programs.
# Where it does not, or when FORMSPLIT_WINE64=1 asks for it, they run the
# 64-bit build of the same sources under 64-bit Wine instead. The checks of
# the executable's form (PE32, GUI subsystem, imports) always read the 32-bit
# product.
#
# Every case runs the real formsplit.exe (the fault cases: a test program
# on the same run-time code) from a batch file in a folder of its own,
# which records the exit status as a batch file sees it (%ERRORLEVEL%
# and "if errorlevel"). A message box the case expects is read and answered
# by boxreader.exe; a box that no case expects blocks formsplit until the
# time-out ends the run. A stand-in for the form program records the command
# line it was started with.
#
# The Wine prefix lives in the build directory that runs and is made on
# first use; Wine starts once for all the cases. Prints the build it runs
# and why, a line per case and a closing count; exits non-zero on a failure.
set -u

suite=$(cd "$(dirname "$0")" && pwd)
usage() {
    echo "usage: $0 [--list] [--run PATTERN]... <32-bit build directory> [<64-bit build directory>]" >&2
    exit 2
}

# shellcheck source=harness.sh
source "$suite/harness.sh"
case_names=() case_functions=() case_rows=()
for topic in "$suite"/topics/*.sh; do
    # Each topic file is checked on its own, with what it sources.
    # shellcheck source=/dev/null
    source "$topic"
done

patterns=() list=no
while [ $# -gt 0 ]; do
    case $1 in
        --run) [ $# -ge 2 ] || usage; patterns+=("$2"); shift 2 ;;
        --list) list=yes; shift ;;
        -*) usage ;;
        *) break ;;
    esac
done
choose_cases "${patterns[@]}" || exit 2
if [ "$list" = yes ]; then
    for i in "${chosen[@]}"; do
        echo "${case_names[i]}"
    done
    exit 0
fi

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ ! -d "$1" ]; then
    usage
fi
start_suite "$1" "${2:-}"
start_wine
trap stop_wine EXIT
run_chosen
