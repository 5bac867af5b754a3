#!/bin/bash
# End-to-end tests of the Windows executable, run under Wine:
#
#   tests/wine/run.sh <32-bit build directory> [<64-bit build directory>]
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
# first use. Prints the build it runs and why, a line per case and a closing
# count; exits non-zero on a failure.
set -u

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ ! -d "$1" ]; then
    echo "usage: $0 <32-bit build directory> [<64-bit build directory>]" >&2
    exit 2
fi
product=$(cd "$1" && pwd)/driver/formsplit.exe

# shellcheck source=tests/wine/wine_setup.sh
source "$(dirname "$0")/wine_setup.sh"
choose_wine_route "$1" "${2:-}"
echo "wine: runs $runs"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
worked=$source_dir/tests/fixtures/worked

formsplit=$build/driver/formsplit.exe
standin=$build/tools/ormu_standin.exe
boxreader=$build/tests/wine/helpers/boxreader.exe
regset=$build/tests/wine/helpers/regset.exe
provoke=$build/tests/wine/helpers/provoke.exe
resourcereader=$build/tests/wine/helpers/resourcereader.exe
unattended=$build/tests/wine/helpers/unattended.exe
holdfile=$build/tests/wine/helpers/holdfile.exe
fileprobe=$build/tests/wine/helpers/fileprobe.exe
for program in "$product" "$formsplit" "$standin" "$boxreader" "$regset" "$provoke" "$resourcereader" \
    "$unattended" "$holdfile" "$fileprobe"; do
    if [ ! -f "$program" ]; then
        echo "wine: $program is missing: build the Windows targets first" >&2
        exit 2
    fi
done

export LC_ALL=C.UTF-8  # box captions reach boxreader's command line as UTF-8

RunLimit=20        # seconds that any one Wine program may take
BoxWait=10000      # milliseconds that boxreader waits for a box
StandinExit=7      # the stand-in's exit code where the case does not choose one
Levels=(1 2 3 7 217 255 256)  # the "if errorlevel" tests of the batch file

wine_run() {
    timeout "$RunLimit" "$wine" "$@"
}

# --- Locale ----------------------------------------------------------------

# The usage box is checked under a Cyrillic ANSI code page (1251): there its
# Windows-1250 letters only read right when the box converts them itself.
CyrillicLocale=ru_RU.UTF-8
locales=$build/wine-locales

make_cyrillic_locale() {
    if [ ! -d "$locales/$CyrillicLocale" ]; then
        mkdir -p "$locales"
        localedef -i ru_RU -f UTF-8 "$locales/$CyrillicLocale" ||
            { rm -rf "${locales:?}/$CyrillicLocale"
              echo "wine: cannot make the locale $CyrillicLocale" >&2; exit 2; }
    fi
}

# --- Cases -----------------------------------------------------------------

passed=0
failed=0
skipped=0
work=$build/wine-work

begin_case() {
    case_name=$1
    case_dir=$work/$1
    problems=()
    case_env=(FORMSPLIT_STANDIN_EXIT=$StandinExit
              "FORMSPLIT_STANDIN_RECORD=$(windows_path "$work/$1/record.txt")")
    mkdir -p "$case_dir"
}

problem() {
    problems+=("$*")
}

end_case() {
    if [ ${#problems[@]} -eq 0 ]; then
        echo "PASS $case_name"
        passed=$((passed + 1))
    else
        local joined
        joined=$(printf '%s; ' "${problems[@]}")
        echo "FAIL $case_name: ${joined%; }"
        failed=$((failed + 1))
    fi
}

# Ends a case that this host cannot run, in place of end_case: it counts as
# skipped, neither passed nor failed, and says why.
skip_case() {
    echo "SKIP $case_name: $*"
    skipped=$((skipped + 1))
}

# Runs a program from a batch file in the case folder, with the text after
# the program's name on its command line exactly as given.
run_batch() {
    local program=$1 tail=$2
    {
        printf '@echo off\r\n'
        printf '"%s" %s\r\n' "$(windows_path "$program")" "$tail"
        printf '>status.txt echo %%ERRORLEVEL%%\r\n'
        local level
        for level in "${Levels[@]}"; do
            printf 'if errorlevel %d >>status.txt echo %d\r\n' "$level" "$level"
        done
    } >"$case_dir/run.bat"
    # What formsplit writes to a standard error that the batch file does not
    # redirect is kept beside the case folder, which holds the run's files.
    (cd "$case_dir" && env "${case_env[@]}" timeout "$RunLimit" "$wine" cmd /c run.bat 2>"$case_dir.stderr")
}

run_formsplit() {
    run_batch "$formsplit" "$1"
}

# Runs a program as run_batch does and answers the box with the caption.
run_batch_with_box() {
    local caption=$1 program=$2 tail=$3
    run_batch "$program" "$tail" &
    local runner=$!
    if ! wine_run "$boxreader" "$caption" "$(windows_path "$case_dir/box.txt")" "$BoxWait" \
        "$(windows_path "$case_dir/box-form.txt")"; then
        problem "no box captioned '$caption'"
    fi
    wait "$runner"
}

run_formsplit_with_box() {
    run_batch_with_box "$1" "$formsplit" "$2"
}

expect_status() {
    local expected=$1 level
    for level in "${Levels[@]}"; do
        if [ "$level" -le "$1" ]; then
            expected+=$'\n'$level
        fi
    done
    local actual
    actual=$(tr -d '\r' 2>/dev/null <"$case_dir/status.txt")
    if [ "$actual" != "$expected" ]; then
        problem "status seen by the batch file: '${actual//$'\n'/ }', expected '${expected//$'\n'/ }'"
    fi
}

# The box read: its caption, a line feed, its text.
box_caption=
box_text=
read_box() {
    local content
    content=$(cat "$case_dir/box.txt" 2>/dev/null; printf x)
    content=${content%x}
    box_caption=${content%%$'\n'*}
    box_text=${content#*$'\n'}
}

# Every box formsplit shows has the form of MessageBoxW(NULL, ..., MB_OK):
# the OK button (IDOK) alone, no icon, no owner.
BoxForm=$'buttons=1\nicon=none\nowner=none'

expect_box_form() {
    local form
    form=$(cat "$case_dir/box-form.txt" 2>/dev/null)
    if [ "$form" != "$BoxForm" ]; then
        problem "the box's form is '${form//$'\n'/ | }', expected '${BoxForm//$'\n'/ | }'"
    fi
}

expect_box() {
    expect_box_form
    read_box
    if [ "$box_caption" != "$1" ] || [ "$box_text" != "$2" ]; then
        problem "box '$box_caption' reads '$(printf %q "$box_text")', expected '$1' reading '$(printf %q "$2")'"
    fi
}

# The error report: the address line, "kind : message", the address again,
# trace lines of the same form when allowed, and an empty line.
expect_error_box() {
    local kind=$1 message=$2 trace=$3
    expect_box_form
    read_box
    local address=${box_text#An unhandled exception occurred at 0x}
    address=${address:0:8}
    local head="An unhandled exception occurred at 0x$address :"$'\r\n'"$kind : $message"$'\r\n'"  0x$address"$'\r\n'
    local rest=${box_text#"$head"}
    local trace_lines='^(  0x[0-9A-F]{8}'$'\r\n'')*'$'\r\n''$'
    if [ "$box_caption" != Error ] || [[ ! $address =~ ^[0-9A-F]{8}$ ]] || [ "$rest" = "$box_text" ] ||
        { [ "$trace" = no-trace ] && [ "$rest" != $'\r\n' ]; } || [[ ! $rest =~ $trace_lines ]]; then
        problem "error box '$box_caption' reads '$(printf %q "$box_text")', expected $kind : $message ($trace)"
    fi
}

expect_same_file() {
    if ! cmp -s "$1" "$2"; then
        problem "${1#"$case_dir"/} differs from ${2#"$source_dir"/}"
    fi
}

expect_missing() {
    if [ -e "$case_dir/$1" ]; then
        problem "$1 was created"
    fi
}

# The stand-in's record: the command line it was started with, and each
# line of the list file it was given with whether that file exists.
expect_form_program_run() {
    local command_line=$1
    shift
    local record=$case_dir/record.txt
    local actual expected
    actual=$(sed -n 's/^command line=//p' "$record" 2>/dev/null)
    if [ "$actual" != "$command_line" ]; then
        problem "form program started with '$actual', expected '$command_line'"
    fi
    actual=$(sed -n '/^list file=/,$p' "$record" 2>/dev/null | tail -n +2)
    expected=$(printf '%s exists\n' "$@")
    if [ "$actual" != "$expected" ]; then
        problem "form program found '${actual//$'\n'/ | }', expected '${expected//$'\n'/ | }'"
    fi
}

expect_no_form_program_run() {
    if [ -e "$case_dir/record.txt" ]; then
        problem "the form program was started"
    fi
}

# --- Registry and form program ---------------------------------------------

OrmuKey='HKCU\Software\Ormu6'

set_setup_path() {
    wine_run reg add "$OrmuKey" /v SetupPath /t "$1" /d "$2" /f >/dev/null ||
        problem "reg add $1 $2 failed"
}

delete_ormu_key() {
    wine_run reg delete "$OrmuKey" /f >/dev/null 2>&1
}

# Stores a REG_SZ of these characters, without the terminating zero.
set_setup_path_unterminated() {
    local hex
    hex=$(printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 -v | tr -d ' \n')
    wine_run "$regset" 'Software\Ormu6' SetupPath 1 "$hex" || problem "regset failed"
}

# Puts the stand-in where the form program is looked for.
install_form_program() {
    mkdir -p "$(dirname "$1")"
    cp "$standin" "$1"
}

# A setup folder with the form program, named by SetupPath; the folder as
# the registry holds it goes to setup_path.
setup_path=
install_setup() {
    install_form_program "$case_dir/setup/Ormu.Exe"
    setup_path="$(windows_path "$case_dir/setup")\\"
    set_setup_path REG_SZ "$setup_path"
}

copy_worked_input() {
    mkdir -p "$(dirname "$case_dir/$1")"
    cp "$worked/batch.xml" "$case_dir/$1"
}

# --- The cases -------------------------------------------------------------

UsageCaption='     Információ'
# The usage lines and the spaces that fill each up on the right.
UsageLines=(
    'A program a paraméterben megadott xml fájlt feldarabolja|0'
    'nyomtatványonként külön fájlokra, és csoportos importtal|0'
    'átadja az Ormu 2006 program részére.|20'
    'Amennyiben nem található az Ormu 2006-os program|7'
    '2-es hibakóddal (errorlevel) tér vissza. Egyéb esetben|1'
    'a DOS által visszaadott kódot adja.|20'
)

usage_text() {
    local entry text=
    for entry in "${UsageLines[@]}"; do
        [ -n "$text" ] && text+=$'\n\r'
        text+=${entry%|*}$(printf '%*s' "${entry##*|}" '')
    done
    printf '%s' "$text"
}

case_usage() {
    begin_case usage
    case_env+=("LOCPATH=$locales" "LC_ALL=$CyrillicLocale")
    run_formsplit_with_box "$UsageCaption" ''
    expect_box "$UsageCaption" "$(usage_text)"
    expect_status 0
    end_case
}

case_name_test() {
    begin_case name-test-fails-silently
    copy_worked_input batch.xm
    run_formsplit batch.xm
    expect_status 0
    expect_missing batch.Txt
    end_case
}

case_missing_input() {
    begin_case missing-input
    install_setup
    run_formsplit_with_box Error missing.xml
    expect_error_box EINOUTERROR 'File not found' trace-allowed
    expect_status 217
    expect_missing missing.Txt
    expect_no_form_program_run
    end_case
}

case_worked_example() {
    begin_case worked-example
    install_setup
    copy_worked_input batch.xml
    case_env+=(FORMSPLIT_STANDIN_EXIT=0)
    run_formsplit batch.xml
    expect_status 0
    local file
    for file in batch0001.Xml batch0002.Xml batch.Txt; do
        expect_same_file "$case_dir/$file" "$worked/$file"
    done
    expect_form_program_run "\"${setup_path}Ormu.Exe\"  -i@\"batch.Txt\"" batch0001.Xml batch0002.Xml
    end_case
}

# Exit codes of the form program, which formsplit passes on whole: a batch
# file sees them in full.
ExitCodes=(1 2 256 258)

case_exit_codes() {
    local code
    for code in "${ExitCodes[@]}"; do
        begin_case "form-program-exit-$code"
        install_setup
        copy_worked_input batch.xml
        case_env+=("FORMSPLIT_STANDIN_EXIT=$code")
        run_formsplit batch.xml
        expect_status "$code"
        expect_form_program_run "\"${setup_path}Ormu.Exe\"  -i@\"batch.Txt\"" batch0001.Xml batch0002.Xml
        end_case
    done
}

# The setup folder is used as stored: no separator added, the last byte
# dropped as the terminating zero, environment references left alone. Each
# case offers the form program both where the stored text leads and where a
# wrong reading would lead, and the command line shows which one ran.
case_setup_path_forms() {
    begin_case setup-path-without-backslash
    install_form_program "$case_dir/setup/Ormu.Exe"
    install_form_program "$case_dir/setupOrmu.Exe"
    copy_worked_input batch.xml
    set_setup_path REG_SZ "$(windows_path "$case_dir/setup")"
    run_formsplit batch.xml
    expect_status $StandinExit
    expect_form_program_run "\"$(windows_path "$case_dir/setupOrmu.Exe")\"  -i@\"batch.Txt\"" \
        batch0001.Xml batch0002.Xml
    end_case

    begin_case setup-path-unterminated
    install_form_program "$case_dir/ab/Ormu.Exe"
    install_form_program "$case_dir/abOrmu.Exe"
    copy_worked_input batch.xml
    set_setup_path_unterminated "$(windows_path "$case_dir/ab")\\"
    run_formsplit batch.xml
    expect_status $StandinExit
    expect_form_program_run "\"$(windows_path "$case_dir/abOrmu.Exe")\"  -i@\"batch.Txt\"" \
        batch0001.Xml batch0002.Xml
    end_case

    begin_case setup-path-expand-sz-unexpanded
    install_form_program "$case_dir/setup/Ormu.Exe"
    install_form_program "$case_dir/%FORMSPLIT_SETUP%/Ormu.Exe"
    copy_worked_input batch.xml
    case_env+=("FORMSPLIT_SETUP=$(windows_path "$case_dir/setup")")
    set_setup_path REG_EXPAND_SZ '%FORMSPLIT_SETUP%\'
    run_formsplit batch.xml
    expect_status $StandinExit
    expect_form_program_run '"%FORMSPLIT_SETUP%\Ormu.Exe"  -i@"batch.Txt"' batch0001.Xml batch0002.Xml
    end_case
}

# Registry contents that locate no form program: the status, and the error
# box that some of them give.
case_setup_path_unusable() {
    begin_case setup-key-missing
    copy_worked_input batch.xml
    delete_ormu_key
    run_formsplit batch.xml
    expect_status 2
    expect_no_form_program_run
    end_case

    begin_case setup-path-empty
    copy_worked_input batch.xml
    set_setup_path REG_SZ ''
    run_formsplit batch.xml
    expect_status 2
    expect_no_form_program_run
    end_case

    begin_case setup-path-dword
    copy_worked_input batch.xml
    set_setup_path REG_DWORD 5
    run_formsplit_with_box Error batch.xml
    expect_error_box EREGISTRYEXCEPTION 'Invalid registry data type: "SetupPath"' no-trace
    expect_status 217
    expect_no_form_program_run
    end_case

    begin_case setup-path-value-missing
    copy_worked_input batch.xml
    delete_ormu_key
    wine_run reg add "$OrmuKey" /v Other /t REG_SZ /d x /f >/dev/null
    run_formsplit_with_box Error batch.xml
    expect_error_box EREGISTRYEXCEPTION 'Invalid registry data type: "SetupPath"' no-trace
    expect_status 217
    expect_no_form_program_run
    end_case

    begin_case form-program-missing
    mkdir -p "$case_dir/setup"
    copy_worked_input batch.xml
    set_setup_path REG_SZ "$(windows_path "$case_dir/setup")\\"
    run_formsplit batch.xml
    expect_status 2
    end_case

    # It passes the existence test, and the start that fails counts as a
    # form program not found.
    begin_case form-program-is-a-directory
    mkdir -p "$case_dir/setup/Ormu.Exe"
    copy_worked_input batch.xml
    set_setup_path REG_SZ "$(windows_path "$case_dir/setup")\\"
    run_formsplit batch.xml
    expect_status 2
    end_case
}

# Command-line tails, the input file they name, and the list file's name as
# formsplit builds it. @CASE@ stands for the case folder's Windows path.
QuotingCases=(
    'quoted-path-with-spaces|"@CASE@\my forms\batch.xml"|my forms/batch.xml|@CASE@\my forms\batch.Txt'
    'quotes-inside-token|a"b c"d.xml|ab cd.xml|ab cd.Txt'
    'apostrophe-stretch|x'"'"'y z'"'"'w.xml|xy zw.xml|xy zw.Txt'
    'apostrophe-inside-quotes|"it'"'"'s here.xml"|it'"'"'s here.xml|it'"'"'s here.Txt'
    'apostrophe-left-open|'"'"'open quote.xml|open quote.xml|open quote.Txt'
    'further-arguments-ignored|batch.xml other.xml|batch.xml|batch.Txt'
)

case_quoting() {
    local entry name tail input list
    for entry in "${QuotingCases[@]}"; do
        IFS='|' read -r name tail input list <<<"$entry"
        begin_case "command-line-$name"
        local case_windows
        case_windows=$(windows_path "$case_dir")
        tail=${tail//@CASE@/$case_windows}
        list=${list//@CASE@/$case_windows}
        install_setup
        copy_worked_input "$input"
        run_formsplit "$tail"
        expect_status $StandinExit
        local base=${list%.Txt}
        expect_form_program_run "\"${setup_path}Ormu.Exe\"  -i@\"$list\"" "${base}0001.Xml" "${base}0002.Xml"
        end_case
    done
}

# Faults provoked by the test program on the product's run-time services:
# the fault, the second line of its report. Each must write out the line
# still in the buffer of the file it had open, and end with 217.
FaultCases=(
    'access-violation|EACCESSVIOLATION : Access violation'
    'stack-overflow|EXCEPTION : Unknown Run-Time error : 202'
    'stack-overflow-deep|EXCEPTION : Unknown Run-Time error : 202'
    'out-of-memory|EOUTOFMEMORY : Out of memory'
)
UnflushedLine='written before the fault'

case_faults() {
    local entry fault second_line
    for entry in "${FaultCases[@]}"; do
        IFS='|' read -r fault second_line <<<"$entry"
        begin_case "$fault"
        run_batch_with_box Error "$provoke" "$fault open.txt \"$UnflushedLine\""
        expect_error_box "${second_line%% : *}" "${second_line#* : }" trace-allowed
        expect_status 217
        local written
        written=$(cat "$case_dir/open.txt" 2>/dev/null; printf x)
        if [ "$written" != "$UnflushedLine"$'\r\n'x ]; then
            problem "open.txt holds '$(printf %q "${written%x}")', expected the line written before the fault"
        fi
        end_case
    done
}

# --- Runs nobody watches, and a standard error that a batch file logs -------

# Milliseconds that unattended.exe gives formsplit, within RunLimit: a box
# that nobody can answer keeps it waiting past them, and it is then ended
# with 1460.
UnattendedLimit=15000

# The tail, for run_batch after unattended.exe, that runs formsplit with
# this tail of its own as a service or a scheduled task does: on a window
# station that nobody sees, standard error to err.txt.
unattended_formsplit() {
    printf '%s "%s" %s 2>err.txt' "$UnattendedLimit" "$(windows_path "$formsplit")" "$1"
}

# The report in err.txt: the address line, the second line as given, the
# address again, trace lines of the same form if any, and an empty line.
expect_report() {
    local report crlf=$'\r\n'
    report=$(cat "$case_dir/err.txt" 2>/dev/null; printf x)
    report=${report%x}
    local shape="^An unhandled exception occurred at 0x([0-9A-F]{8}) :$crlf([^$crlf]*)$crlf  0x([0-9A-F]{8})$crlf(  0x[0-9A-F]{8}$crlf)*$crlf\$"
    if [[ ! $report =~ $shape ]] || [ "${BASH_REMATCH[2]}" != "$1" ] ||
        [ "${BASH_REMATCH[1]}" != "${BASH_REMATCH[3]}" ]; then
        problem "err.txt reads '$(printf %q "$report")', expected the report of '$1'"
    fi
}

# What a run that nobody watches must do: end with its status at once, and
# leave its text on standard error. The form program's 259 (STILL_ACTIVE) is
# passed on as 3, so that a caller polling for the exit code does not wait
# for ever. Fields: case, argument, what the case sets up (a form program
# that ends with a code, a REG_DWORD setup path, or nothing), the status,
# what standard error holds (a report's second line, the usage text, or
# nothing).
UnattendedCases=(
    'missing-input|missing.xml|form-program 7|217|EINOUTERROR : File not found'
    'no-argument||form-program 7|0|usage'
    'setup-path-dword|batch.xml|dword|217|EREGISTRYEXCEPTION : Invalid registry data type: "SetupPath"'
    'form-program-exit-259|batch.xml|form-program 259|3|'
    'form-program-exit-258|batch.xml|form-program 258|258|'
)

case_unattended() {
    local entry name argument setup status text
    for entry in "${UnattendedCases[@]}"; do
        IFS='|' read -r name argument setup status text <<<"$entry"
        begin_case "unattended-$name"
        copy_worked_input batch.xml
        case $setup in
            form-program\ *) install_setup; case_env+=("FORMSPLIT_STANDIN_EXIT=${setup#* }") ;;
            dword) set_setup_path REG_DWORD 5 ;;
        esac
        run_batch "$unattended" "$(unattended_formsplit "$argument")"
        expect_status "$status"
        case $text in
            usage)
                cmp -s "$case_dir/err.txt" <(usage_text | iconv -f UTF-8 -t CP1250) ||
                    problem "err.txt does not hold the usage text" ;;
            '') [ -s "$case_dir/err.txt" ] && problem "err.txt holds '$(cat "$case_dir/err.txt")'" ;;
            *) expect_report "$text" ;;
        esac
        end_case
    done
}

# On a desktop a person sees, a batch file that sends standard error to a
# file gets the box's text there, byte for byte, and the box as well.
case_logged_report() {
    begin_case report-box-and-logged-stderr
    install_setup
    run_formsplit_with_box Error 'missing.xml 2>err.txt'
    expect_error_box EINOUTERROR 'File not found' trace-allowed
    cmp -s "$case_dir/err.txt" <(printf '%s' "$box_text") || problem "err.txt differs from the box's text"
    expect_status 217
    expect_no_form_program_run
    end_case
}

# Reports whose address, resolved by tools/resolve-address.sh with the
# symbols of the build that runs, must name the procedure that failed: the
# case, the report's second line, that procedure, and the step that sets up
# the case folder for batch.xml.
ReportAddressCases=(
    'missing-input|EINOUTERROR : File not found|SplitInput|:'
    'list-file-is-a-folder|EINOUTERROR : Access denied|SplitInput|arrange_folder_named batch.Txt'
    'form-file-is-a-folder|EINOUTERROR : Access denied|StartFormFile|arrange_folder_named batch0001.Xml'
    'header-over-its-limit|EINOUTERROR : Invalid input|AddHeaderLine|arrange_header_over_its_limit'
    'setup-path-dword|EREGISTRYEXCEPTION : Invalid registry data type: "SetupPath"|ReadSetupPath|arrange_dword_setup_path'
)

arrange_folder_named() {
    copy_worked_input batch.xml
    mkdir -p "$case_dir/$1"
}

# 1025 lines of 1 KiB before the first tag: past the header's 1 MiB.
arrange_header_over_its_limit() {
    {
        local line
        line=$(printf '%*s' 1024 '' | tr ' ' h)
        for _ in $(seq 1025); do printf '%s\r\n' "$line"; done
        printf '<nyomtatvanyok>\r\n<nyomtatvany>\r\n</nyomtatvany>\r\n</nyomtatvanyok>\r\n'
    } >"$case_dir/batch.xml"
}

arrange_dword_setup_path() {
    copy_worked_input batch.xml
    set_setup_path REG_DWORD 5
}

# The symbols of the formsplit.exe that runs: the release's symbols archive
# beside the ZIP it was taken from, or else the executable itself, linked
# with its debug information.
report_symbols() {
    if [ "$formsplit" = "$work/release/formsplit.exe" ]; then
        printf '%s' "${release_zip%.zip}-symbols.zip"
    else
        printf '%s' "$formsplit"
    fi
}

# The innermost procedure at an address that is formsplit's own and not the
# I/O check inlined in it: resolve-address.sh gives a procedure line and a
# place line for each, innermost first.
failed_procedure() {
    local name place
    while IFS= read -r name && IFS= read -r place; do
        name=${name%%(*}
        name=${name%%\[*}
        case "$name" in
            IoCheck | std::* | __gnu_cxx::*) ;;
            *) printf '%s' "$name"; return ;;
        esac
    done
}

case_report_addresses() {
    local entry name report procedure arrange symbols
    symbols=$(report_symbols)
    for entry in "${ReportAddressCases[@]}"; do
        IFS='|' read -r name report procedure arrange <<<"$entry"
        begin_case "report-address-$name"
        $arrange
        run_formsplit_with_box Error batch.xml
        expect_error_box "${report%% : *}" "${report#* : }" trace-allowed
        expect_status 217
        local address=${box_text#An unhandled exception occurred at }
        address=${address:0:10}
        local resolved actual
        resolved=$("$source_dir/tools/resolve-address.sh" --symbols "$symbols" "$address" 2>&1)
        actual=$(failed_procedure <<<"$resolved")
        if [ "$actual" != "$procedure" ]; then
            problem "$address resolves to '${actual:-nothing of ours}', expected $procedure: ${resolved//$'\n'/ | }"
        fi
        rm -f "$case_dir/batch.xml"
        end_case
    done
}

# --- Failures of the system ------------------------------------------------

# A run on a window station that nobody sees shows no box and needs no
# answer: its report goes to standard error alone, which the batch file
# sends to err.txt (unattended_formsplit).
forms_tool=$source_dir/tests/wine/forms.py

# What the run left in a folder, as tests/wine/forms.py checks it.
expect_left() {
    local found
    found=$(python3 "$forms_tool" check "$@") || problem "${found//$'\n'/; }"
}

# Failures that the system reports while a batch of FailureForms forms a
# line each is split, run unattended. Each ends with 217 and this second
# line of the report, starts no form program, and leaves what forms.py
# check takes as the last field, and nothing else but the case's own files.
# The list names each form file under the folder the tail names the batch in.
# Fields, split at ';' since a name below holds '|':
#   the case;
#   what is done first: "hold F", the file F is held open without sharing
#     by holdfile.exe while formsplit runs; "folder F", a folder F stands
#     where a form file goes; "small-disk D", the folder D is a file system
#     of SmallDisk, which the forms fill; "-", nothing;
#   where the batch is put, "-" for nowhere;
#   the command-line tail;
#   the report's second line;
#   what is left.
# A full disk leaves every form file that exists, the last one cut short,
# and a list that names them all in order: the forms written can be
# imported or cleared away. The names with * ? < > | are quoted, so that
# the batch file hands them on.
FailureForms=100
SmallDisk=256k  # 64 pages: each small form file takes one
FailureCases=(
    'input-held-open;hold batch.xml;batch.xml;batch.xml;EINOUTERROR : Access denied;none'
    'list-file-held-open;hold batch.Txt;batch.xml;batch.xml;EINOUTERROR : Access denied;0'
    'form-file-held-open;hold batch0002.Xml;batch.xml;batch.xml;EINOUTERROR : Access denied;1'
    'form-file-is-a-folder;folder batch0002.Xml;batch.xml;batch.xml;EINOUTERROR : Access denied;1'
    'folder-missing;-;-;missing\batch.xml;EINOUTERROR : Invalid filename;none'
    'disk-full;small-disk full;full/batch.xml;full\batch.xml;EINOUTERROR : Disk Full;filled'
    'name-with-asterisk;-;-;"a*b.xml";EXCEPTION : Unknown Run-Time error : 123;none'
    'name-with-question-mark;-;-;"a?b.xml";EXCEPTION : Unknown Run-Time error : 123;none'
    'name-with-less-than;-;-;"a<b.xml";EXCEPTION : Unknown Run-Time error : 123;none'
    'name-with-greater-than;-;-;"a>b.xml";EXCEPTION : Unknown Run-Time error : 123;none'
    'name-with-bar;-;-;"a|b.xml";EXCEPTION : Unknown Run-Time error : 123;none'
)

case_failures() {
    local entry name setup input tail second_line left
    for entry in "${FailureCases[@]}"; do
        IFS=';' read -r name setup input tail second_line left <<<"$entry"
        begin_case "$name"
        local target=${setup#* } folder=$case_dir others=(run.bat status.txt err.txt) mounted=
        case $setup in
            'folder '*) mkdir "$case_dir/$target"; others+=("$target") ;;
            'hold '*) others+=("$target") ;;
            'small-disk '*)
                folder=$case_dir/$target others=()
                mkdir "$folder"
                local refusal
                if ! refusal=$(mount -t tmpfs -o size=$SmallDisk formsplit-small "$folder" 2>&1); then
                    skip_case "this host does not let a tmpfs be mounted (${refusal:-not root})"
                    continue
                fi
                mounted=$folder
                trap "umount $(printf %q "$mounted"); stop_wine" EXIT ;;
        esac
        if [ "$input" != - ]; then
            python3 "$forms_tool" lines "$case_dir/$input" "$FailureForms"
            others+=("${input##*/}")
        fi
        if [[ $setup == 'hold '* ]]; then
            run_batch "$holdfile" "$target \"$(windows_path "$unattended")\" $(unattended_formsplit "$tail")"
        else
            run_batch "$unattended" "$(unattended_formsplit "$tail")"
        fi
        expect_report "$second_line"
        expect_status 217
        expect_no_form_program_run
        expect_left "$folder" lines "$FailureForms" "$left" "${tail%batch.xml}" "${others[@]}"
        if [ -n "$mounted" ]; then
            umount "$mounted"
            trap stop_wine EXIT
        fi
        end_case
    done
}

# A batch on one line, as large as the suite's time allows, split by the
# product: every form file checked, and the time and the peak memory of the
# formsplit process printed, the peak held under a bound. The forms are of
# 128 KiB: Wine looks a new file's name up among all the names in its
# folder, so tens of thousands of small form files would cost time that
# grows with their square. formsplit's own memory grows with the largest
# form on a line, not with the batch: the Linux build peaks under 8 MiB on a
# gibibyte. Under Wine the process also holds Wine's loader, ntdll and the
# system DLLs, the same for any batch, so the bound is PeakAboveWine over
# the peak of the same run on a batch of one small form.
OneLineBytes=$((1024 * 1024 * 1024))
OneLineFormBytes=$((128 * 1024))
OneLineTimeLimit=300     # seconds
PeakAboveWine=$((8 * 1024))  # KiB

# Runs formsplit on batch.xml in the folder straight from Wine, without a
# batch file: the Wine process is then formsplit itself, and /usr/bin/time
# writes its peak resident memory (KiB) and its time (seconds) to
# measured-<label>.txt in the case folder. The status is formsplit's.
measure_formsplit() {
    (cd "$1" && /usr/bin/time -f '%M %e' -o "$case_dir/measured-$2.txt" \
        timeout "$OneLineTimeLimit" "$wine" "$formsplit" batch.xml 2>"$case_dir/err-$2.txt")
}

case_one_line_batch() {
    begin_case one-line-batch
    local started=$SECONDS free
    free=$(df --output=avail -B1 /dev/shm | tail -n 1)
    if [ "$free" -lt $((2 * OneLineBytes + 64 * 1024 * 1024)) ]; then
        skip_case "only $((free / 1048576)) MiB free in /dev/shm, the batch and its forms need twice $((OneLineBytes / 1048576)) MiB"
        return
    fi
    local scratch
    scratch=$(mktemp -d /dev/shm/formsplit-wine-one-line.XXXXXX)
    trap "rm -rf $(printf %q "$scratch"); stop_wine" EXIT
    mkdir "$scratch/small" "$scratch/large"
    delete_ormu_key  # no form program: each run ends with 2 once its split is done
    python3 "$forms_tool" one-line "$scratch/small/batch.xml" 0 1000 >/dev/null
    local forms label status
    forms=$(python3 "$forms_tool" one-line "$scratch/large/batch.xml" "$OneLineBytes" "$OneLineFormBytes")
    for label in small large; do
        measure_formsplit "$scratch/$label" "$label"
        status=$?
        [ "$status" -eq 2 ] || problem "$label batch: status $status, expected 2 ($(head -c 300 "$case_dir/err-$label.txt"))"
    done
    expect_left "$scratch/small" one-line 1 all '' batch.xml
    expect_left "$scratch/large" one-line "$forms" all '' batch.xml
    local base_peak= peak= seconds=
    # The last line: a status other than 0 comes on a line before it.
    read -r base_peak _ < <(tail -n 1 "$case_dir/measured-small.txt")
    read -r peak seconds < <(tail -n 1 "$case_dir/measured-large.txt")
    if [[ ! $base_peak =~ ^[0-9]+$ ]] || [[ ! $peak =~ ^[0-9]+$ ]]; then
        problem "no peak measured: $(cat "$case_dir"/measured-*.txt)"
        base_peak=0 peak=0
    fi
    echo "     one-line batch of $(($(stat -c %s "$scratch/large/batch.xml") / 1048576)) MiB, $forms forms:" \
        "split in $seconds s, peak $peak KiB (one small form: $base_peak KiB; bound $((base_peak + PeakAboveWine)) KiB)," \
        "on $runs; the case took $((SECONDS - started)) s"
    if [ "$peak" -gt $((base_peak + PeakAboveWine)) ]; then
        problem "peak $peak KiB, more than $PeakAboveWine KiB over the $base_peak KiB of one small form"
    fi
    rm -rf "$scratch"
    trap stop_wine EXIT
    end_case
}

# The address a report gives is the faulting instruction's place in the
# executable as linked at formsplit's own image base, whatever base the
# program was linked or loaded at, so that it can be looked up in the
# program's map: an access violation's lies in the function that faults.
ReportImageBase=0x00400000

# The start and end of a function in the test program, by its map.
function_range() {
    local tools=i686-w64-mingw32
    [ "$arch" = win64 ] && tools=x86_64-w64-mingw32
    "$tools-nm" -n "$provoke" | awk -v name="$1" '
        found { print "0x" start, "0x" $1; exit }
        $2 == "T" && $3 ~ name { start = $1; found = 1 }'
}

case_fault_address() {
    begin_case fault-address
    run_batch_with_box Error "$provoke" "access-violation open.txt x"
    read_box
    local address=${box_text#An unhandled exception occurred at 0x} base start end
    address=0x${address:0:8}
    base=0x$({ i686-w64-mingw32-objdump -p "$provoke" || x86_64-w64-mingw32-objdump -p "$provoke"; } 2>/dev/null |
        sed -n 's/^ImageBase[[:space:]]*//p' | head -n 1)
    read -r start end < <(function_range AccessViolation)
    if [[ ! $address =~ ^0x[0-9A-F]{8}$ ]] || [ -z "$start" ] ||
        ((address < ReportImageBase + start - base || address >= ReportImageBase + end - base)); then
        problem "the access violation is reported at $address, expected between $start and $end of the program linked at $base, taken to $ReportImageBase"
    fi
    end_case
}

# --- How the form program is started ----------------------------------------

# The stand-in's record of how it was started: each line its record must hold.
expect_started_as() {
    local line record=$case_dir/record.txt
    for line in "$@"; do
        grep -qxF "$line" "$record" 2>/dev/null ||
            problem "the form program's record lacks '$line' (it has: $(grep -E '^(startup|priority|current folder|environment|inherited)' "$record" 2>/dev/null | tr '\n' '|'))"
    done
}

# The form program starts as CreateProcessA with no startup flags (so its
# standard handles are not formsplit's), SW_SHOWNORMAL, normal priority,
# formsplit's own folder and environment, and none of formsplit's handles:
# formsplit is started by holdfile, which holds a file open on an
# inheritable handle, so that formsplit holds one too. Each row: the case,
# the batch as formsplit is given it, and the list file as the form program
# is given it (@CASE@ stands for the case folder's Windows path). formsplit
# runs in the case folder.
StartCases=(
    'form-program-start|batch.xml|batch.Txt'
    'form-program-start-batch-elsewhere|"@CASE@\forms\batch.xml"|@CASE@\forms\batch.Txt'
)
NoStartupFlags='startup=flags 0 show 1'
NormalPriority='priority=20'
CaseMark='FORMSPLIT_CASE_MARK=a value, with spaces'

case_form_program_start() {
    local entry name argument list case_windows
    for entry in "${StartCases[@]}"; do
        IFS='|' read -r name argument list <<<"$entry"
        begin_case "$name"
        case_windows=$(windows_path "$case_dir")
        argument=${argument//@CASE@/$case_windows}
        list=${list//@CASE@/$case_windows}
        install_setup
        copy_worked_input batch.xml
        copy_worked_input forms/batch.xml
        case_env+=("$CaseMark")
        run_batch "$holdfile" "--inheritable held.txt \"$(windows_path "$formsplit")\" $argument"
        expect_status $StandinExit
        expect_form_program_run "\"${setup_path}Ormu.Exe\"  -i@\"$list\"" "${list%.Txt}0001.Xml" "${list%.Txt}0002.Xml"
        expect_started_as "$NoStartupFlags" "$NormalPriority" "current folder=$case_windows" \
            "environment $CaseMark" "inherited=none"
        end_case
    done
}

# --- The files written -----------------------------------------------------

# Another program that opens a file formsplit holds open is refused
# (ERROR_SHARING_VIOLATION 32), whatever access it asks for: the list file
# and the open form file. (The input here is a named pipe, which Wine shares
# whatever the share mode.) Each probe's expected line.
HeldFiles=('batch.Txt read 32 write 32 delete 32'
           'batch0001.Xml read 32 write 32 delete 32')
# The files written have the attributes of FILE_ATTRIBUTE_NORMAL as the
# system stores a new file: FILE_ATTRIBUTE_ARCHIVE alone.
WrittenFiles=('batch0001.Xml 20' 'batch0002.Xml 20' 'batch.Txt 20')
HoldWait=10  # seconds to wait for formsplit to open the form file

HeldFormLines=2500  # lines of the first form: more than formsplit's 64 KiB load

# The first part of the held batch: its head and a first form longer than a
# load, left open.
held_batch_head() {
    printf '<?xml version="1.0"?>\r\n<nyomtatvanyok>\r\n  <nyomtatvany>\r\n'
    local line
    for ((line = 0; line < HeldFormLines; line++)); do
        printf '    <field id="A%d">1234</field>\r\n' "$line"
    done
}

held_batch_tail() {
    printf '  </nyomtatvany>\r\n  <nyomtatvany>\r\n  </nyomtatvany>\r\n</nyomtatvanyok>\r\n'
}

# The batch is a named pipe that the case writes in two parts, so that
# formsplit is held in the middle of the first form, with its files open
# and a load written to the form file, while the case looks at them from
# another program. formsplit reads until a load is full.
case_files_while_written() {
    begin_case files-while-written
    install_setup
    mkfifo "$case_dir/batch.xml"
    local writer
    exec {writer}<>"$case_dir/batch.xml"
    # Only the case holds the pipe's writing end: formsplit sees its end.
    run_formsplit batch.xml {writer}>&- &
    local runner=$!
    held_batch_head >&"$writer"
    local waited=0
    while [ ! -e "$case_dir/batch0001.Xml" ] && [ $waited -lt $((HoldWait * 10)) ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    local actual expected
    actual=$(cd "$case_dir" && wine_run "$fileprobe" open batch.Txt batch0001.Xml | tr -d '\r')
    expected=$(printf '%s\n' "${HeldFiles[@]}")
    [ "$actual" = "$expected" ] ||
        problem "while formsplit runs, opening its files gives '${actual//$'\n'/ | }', expected '${expected//$'\n'/ | }'"
    held_batch_tail >&"$writer"
    exec {writer}>&-
    wait "$runner"
    expect_status $StandinExit
    expect_form_program_run "\"${setup_path}Ormu.Exe\"  -i@\"batch.Txt\"" batch0001.Xml batch0002.Xml
    actual=$(cd "$case_dir" && wine_run "$fileprobe" attributes batch0001.Xml batch0002.Xml batch.Txt | tr -d '\r')
    expected=$(printf '%s\n' "${WrittenFiles[@]}")
    [ "$actual" = "$expected" ] ||
        problem "the files written have the attributes '${actual//$'\n'/ | }', expected '${expected//$'\n'/ | }'"
    end_case
}

# Outputs of an earlier, longer run are replaced whole (CREATE_ALWAYS, not
# a write over the old contents).
case_outputs_replaced() {
    begin_case outputs-replaced
    install_setup
    copy_worked_input batch.xml
    local file
    for file in batch0001.Xml batch0002.Xml batch.Txt; do
        head -c 4000 /dev/zero | tr '\0' x >"$case_dir/$file"
    done
    run_formsplit batch.xml
    expect_status $StandinExit
    for file in batch0001.Xml batch0002.Xml batch.Txt; do
        expect_same_file "$case_dir/$file" "$worked/$file"
    done
    end_case
}

# A form program that takes its time: formsplit waits for its end, however
# long, and passes its code on.
SlowFormProgram=2500  # milliseconds

case_slow_form_program() {
    begin_case slow-form-program
    install_setup
    copy_worked_input batch.xml
    case_env+=("FORMSPLIT_STANDIN_DELAY=$SlowFormProgram")
    run_formsplit batch.xml
    expect_status $StandinExit
    expect_form_program_run "\"${setup_path}Ormu.Exe\"  -i@\"batch.Txt\"" batch0001.Xml batch0002.Xml
    end_case
}

# Names past MAX_PATH (260): the batch named by its full path in a folder so
# deep that every name formsplit opens is longer, so that each goes through
# the \\?\ form of the name; the files written are as in a short folder,
# with the same attributes.
LongFolder=$(printf 'f%.0s' {1..120})/$(printf 'g%.0s' {1..120})

case_long_names() {
    begin_case long-names
    install_setup
    local folder=$case_dir/$LongFolder file
    mkdir -p "$folder"
    cp "$worked/batch.xml" "$folder/batch.xml"
    local folder_windows
    folder_windows=$(windows_path "$folder")
    run_formsplit "\"$folder_windows\\batch.xml\""
    expect_status $StandinExit
    for file in batch0001.Xml batch0002.Xml; do
        expect_same_file "$folder/$file" "$worked/$file"
    done
    # The stand-in cannot look a name past MAX_PATH up; the list is read here.
    local started
    started=$(sed -n 's/^command line=//p' "$case_dir/record.txt" 2>/dev/null)
    [ "$started" = "\"${setup_path}Ormu.Exe\"  -i@\"$folder_windows\\batch.Txt\"" ] ||
        problem "form program started with '$started'"
    cmp -s "$folder/batch.Txt" <(printf '%s\r\n' "$folder_windows\\batch0001.Xml" "$folder_windows\\batch0002.Xml") ||
        problem "batch.Txt does not list the two form files by their full names"
    local actual expected= entry names=()
    for entry in "${WrittenFiles[@]}"; do
        names+=("\\\\?\\$folder_windows\\${entry%% *}")
        expected+="\\\\?\\$folder_windows\\$entry"$'\n'
    done
    actual=$(wine_run "$fileprobe" attributes "${names[@]}" | tr -d '\r')
    [ "$actual" = "${expected%$'\n'}" ] ||
        problem "the files written have the attributes '${actual//$'\n'/ | }', expected '${expected//$'\n'/ | }'"
    end_case
}

# --- What ships ------------------------------------------------------------

# The 32-bit build packs the release ZIP (target "release"), and the cases
# run the formsplit.exe unpacked from it: what ships is what is tested. A
# build without the ZIP (the 64-bit one) runs its own formsplit.exe.
release_zip=
take_formsplit_from_release() {
    release_zip=$(compgen -G "$build/package/formsplit-*-win32.zip" | head -n 1)
    if [ -n "$release_zip" ]; then
        mkdir -p "$work/release"
        (cd "$work/release" && cmake -E tar xf "$release_zip" formsplit.exe) &&
            formsplit=$work/release/formsplit.exe
    fi
}

is_32_bit_program() {
    i686-w64-mingw32-objdump -f "$1" 2>/dev/null | grep -q 'file format pei-i386'
}

# Where the build is the 32-bit product, the release ZIP exists and holds it.
case_release_program() {
    is_32_bit_program "$build/driver/formsplit.exe" || return 0
    begin_case release-zip-program
    if [ -z "$release_zip" ]; then
        problem "no release ZIP in $build/package: build the target \"release\" first"
    elif [ "$formsplit" != "$work/release/formsplit.exe" ]; then
        problem "formsplit.exe could not be taken from $release_zip"
    elif ! cmp -s "$formsplit" "$build/release/formsplit.exe"; then
        problem "the ZIP's formsplit.exe is not the one this build made for the release"
    fi
    end_case
}

# The version resource as Windows reads it: the numbers and strings that the
# Properties dialog shows.
case_version_resource() {
    begin_case version-resource
    local version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    local actual expected
    actual=$(wine_run "$resourcereader" "$(windows_path "$formsplit")" | tr -d '\r' | sed '/^ActivationContext=/,$d')
    expected=$(printf '%s\n' \
        "FixedFileVersion=$version.0" \
        "FixedProductVersion=$version.0" \
        "FileDescription=Splits a batch of forms for a group import" \
        "FileVersion=$version" \
        "InternalName=formsplit" \
        "LegalCopyright=Copyright (c) 2026 formsplit authors" \
        "OriginalFilename=formsplit.exe" \
        "ProductName=formsplit" \
        "ProductVersion=$version")
    if [ -z "$version" ] || [ "$actual" != "$expected" ]; then
        problem "version resource reads '${actual//$'\n'/ | }', expected '${expected//$'\n'/ | }'"
    fi
    end_case
}

# What the manifest must say, each a text that must appear in it.
ManifestDemands=(
    'requestedExecutionLevel level="asInvoker" uiAccess="false"'
    'supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"'  # Windows 7
    'supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"'  # Windows 8
    'supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"'  # Windows 8.1
    'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"'  # Windows 10 and 11
    '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>'
    '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, System</dpiAwareness>'
    '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>'
    'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'
    'processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"'
)

# The manifest is found where the loader looks, the loader accepts it, and
# it says what it must.
case_manifest() {
    begin_case manifest
    local report manifest demand
    report=$(wine_run "$resourcereader" "$(windows_path "$formsplit")" | tr -d '\r')
    manifest=${report#*$'\n'Manifest=}
    if [[ $report != *$'\n'ActivationContext=made$'\n'* ]]; then
        problem "the loader refuses the manifest: $(grep '^ActivationContext=' <<<"$report")"
    fi
    if [ "$manifest" = "$report" ]; then
        problem "no manifest found"
    else
        for demand in "${ManifestDemands[@]}"; do
            [[ $manifest == *"$demand"* ]] || problem "the manifest lacks '$demand'"
        done
    fi
    end_case
}

# --- Run -------------------------------------------------------------------

# The 32-bit product, whichever build runs, needs nothing but the system's
# own DLLs.
case_imports() {
    begin_case imports
    local imports
    imports=$(i686-w64-mingw32-objdump -p "$product" | sed -n 's/^\tDLL Name: //p' | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')
    [ "$imports" = "ADVAPI32.DLL KERNEL32.DLL MSVCRT.DLL USER32.DLL " ] || problem "imports: $imports"
    i686-w64-mingw32-objdump -f "$product" | grep -q 'file format pei-i386' || problem "not a 32-bit executable"
    i686-w64-mingw32-objdump -p "$product" | grep -q '^Subsystem.*(Windows GUI)' || problem "not a GUI-subsystem program"
    end_case
}

rm -rf "$work"
mkdir -p "$work"
make_cyrillic_locale
start_wine
trap stop_wine EXIT
take_formsplit_from_release

case_release_program
case_version_resource
case_manifest
case_imports
case_usage
case_name_test
case_missing_input
case_worked_example
case_exit_codes
case_setup_path_forms
case_setup_path_unusable
case_quoting
case_fault_address
case_form_program_start
case_files_while_written
case_long_names
case_slow_form_program
case_outputs_replaced
case_report_addresses
case_faults
case_unattended
case_logged_report
case_failures
case_one_line_batch

echo "wine: $passed passed, $failed failed, $skipped skipped, on $runs"
[ "$failed" -eq 0 ]
