# shellcheck shell=bash source-path=SCRIPTDIR
# The harness of the Wine suite (tests/wine/run.sh): the cases registered
# and chosen, the life of a case, its PASS, FAIL or SKIP line and the
# closing count; and what a case runs under Wine and checks of it: batch
# files, message boxes, reports, the stand-in's record.
#
# Running cases, from the top of the tree:
#
#   tests/wine/run.sh out/win out/win64                  every case
#   tests/wine/run.sh --run 'long-*' out/win out/win64   the cases whose
#                                                        names match
#   tests/wine/run.sh --list                             their names
#
# Adding a case: in the topic file of its behaviour (tests/wine/topics/),
# write a function that sets up what the case needs (fixtures.sh: the
# registry, the stand-in, the batches), runs, and calls `problem` for each
# thing that is wrong; then register it by name:
#
#   case_missing_input() {
#       install_setup
#       run_formsplit_with_box Error missing.xml
#       expect_error_box 'EINOUTERROR : File not found' trace-allowed
#       expect_status 217
#   }
#   add_case missing-input case_missing_input
#
# A table of cases is one function and a row each: `add_rows PREFIX
# FUNCTION ROW...` registers a case per row, named PREFIX and the row's
# first field (up to its first '|' or ';'), and hands the function its row.
# A new topic is a new file in tests/wine/topics/ that, like the others,
# starts by sourcing fixtures.sh (so that it is checked with what it uses);
# the topics run in the order of their names. As every topic sources them
# again, this file and fixtures.sh hold only functions and constants: the
# state of a run is run.sh's, the state of a case its subshell's.
#
# A case runs alone in a subshell, in a folder of its own made anew
# ($work/<case>, the current folder while it runs), so that nothing it sets
# outlives it. It may only leave the Wine prefix's registry behind, so each
# case that reads the registry sets what it reads. What it makes outside its
# folder (a mount, a scratch folder in /dev/shm, a link in the prefix) it
# hands to `at_case_end COMMAND [ARGUMENT...]`: the harness runs those
# commands when the case ends, the last first, whether it passed, failed,
# was skipped or broke off. A case that this host cannot run ends with
# `skip_case REASON`.

# shellcheck source=wine_setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine_setup.sh"
source_dir=$(cd "$wine_setup_dir/../.." && pwd)

RunLimit=20        # seconds that any one Wine program may take
BoxWait=10000      # milliseconds that boxreader waits for a box
StandinExit=7      # the stand-in's exit code where the case does not choose one
Levels=(1 2 3 7 217 255 256)  # the "if errorlevel" tests of the batch file

# How a case's subshell ends: passed (0), failed, skipped. Anything else is
# a subshell that died before it could say.
FailStatus=10
SkipStatus=11

# --- The suite ---------------------------------------------------------------

# The programs of the suite in the Windows build that runs.
HelperPrograms=(boxreader regset resourcereader unattended holdfile fileprobe provoke)

helper() {
    printf '%s' "$build/tests/wine/helpers/$1.exe"
}

# Chooses the build that runs (wine_setup.sh) and, once for every case, the
# formsplit.exe and formsplit-console.exe under test: the ones that ship,
# unpacked from the release ZIP that the 32-bit build packs (target
# "release"); else, as in the 64-bit build, which packs none, the build's
# own. Sets product (the 32-bit product, which the checks of the
# executable's form read), formsplit, twin, release_zip (empty without
# one), standin and work.
start_suite() {  # start_suite <32-bit build directory> [<64-bit build directory>]
    product=$(cd "$1" && pwd)/driver/formsplit.exe
    choose_wine_route "$1" "${2:-}"
    echo "wine: runs $runs"
    work=$build/wine-work
    standin=$build/tools/ormu_standin.exe
    local program name
    for program in "$product" "$build/driver/formsplit.exe" "$build/driver/formsplit-console.exe" "$standin"; do
        require_program "$program"
    done
    for name in "${HelperPrograms[@]}"; do
        require_program "$(helper "$name")"
    done
    formsplit=$build/driver/formsplit.exe
    # shellcheck disable=SC2034  # the topics run the twin
    twin=$build/driver/formsplit-console.exe
    release_zip=$(compgen -G "$build/package/formsplit-*-win32.zip" | head -n 1)
    # shellcheck disable=SC2034  # the topics run the twin
    if [ -n "$release_zip" ]; then
        local shipped=$build/wine-shipped
        rm -rf "$shipped"
        mkdir -p "$shipped"
        (cd "$shipped" && cmake -E tar xf "$release_zip" formsplit.exe formsplit-console.exe) &&
            formsplit=$shipped/formsplit.exe twin=$shipped/formsplit-console.exe
    fi
    mkdir -p "$work"
}

require_program() {
    if [ ! -f "$1" ]; then
        echo "wine: $1 is missing: build the Windows targets first" >&2
        exit 2
    fi
}

# --- Registering and choosing cases -----------------------------------------

# The cases in the order registered: run.sh starts the lists empty.
add_case() {  # add_case <name> <function> [<row>]
    case_names+=("$1")
    case_functions+=("$2")
    case_rows+=("${3-}")
}

add_rows() {  # add_rows <name prefix> <function> <row>...
    local prefix=$1 function=$2 row
    shift 2
    for row; do
        add_case "$prefix${row%%[|;]*}" "$function" "$row"
    done
}

name_matches() {  # name_matches <name> <pattern>...
    local name=$1 pattern
    shift
    for pattern; do
        # shellcheck disable=SC2254  # the patterns are globs on purpose
        case $name in $pattern) return 0 ;; esac
    done
    return 1
}

# Sets `chosen` to the indexes of the cases whose names match a pattern,
# every case without a pattern. A pattern that matches no case is a
# mistake: it fails, naming it.
choose_cases() {  # choose_cases [<pattern>...]
    chosen=()
    local i pattern
    for pattern; do
        for i in "${!case_names[@]}"; do
            name_matches "${case_names[i]}" "$pattern" && continue 2
        done
        echo "wine: no case matches '$pattern' (tests/wine/run.sh --list names them)" >&2
        return 1
    done
    for i in "${!case_names[@]}"; do
        if [ $# -eq 0 ] || name_matches "${case_names[i]}" "$@"; then
            chosen+=("$i")
        fi
    done
}

# Runs the chosen cases, each alone, and prints the closing count. Fails
# when a case failed.
run_chosen() {
    local i passed=0 failed=0 skipped=0
    for i in "${chosen[@]}"; do
        run_case "${case_names[i]}" "${case_functions[i]}" "${case_rows[i]}"
        case $? in
            0) passed=$((passed + 1)) ;;
            "$SkipStatus") skipped=$((skipped + 1)) ;;
            *) failed=$((failed + 1)) ;;
        esac
    done
    echo "wine: $passed passed, $failed failed, $skipped skipped"
    [ "$failed" -eq 0 ]
}

# --- The life of a case ------------------------------------------------------

run_case() {  # run_case <name> <function> <row>
    local folder=$work/$1 status
    rm -rf "$folder" "$folder.stderr"
    mkdir -p "$folder"
    (cd "$folder" && in_case "$@")
    status=$?
    case $status in
        0 | "$FailStatus" | "$SkipStatus") ;;
        *) echo "FAIL $1: its subshell ended with status $status before it could say" ;;
    esac
    return "$status"
}

# The case's own state, in its subshell: its name and folder, the problems
# found, the commands to run at its end, the environment of the programs it
# runs (the stand-in keeps its record in the case folder), and how it ended.
in_case() {  # in_case <name> <function> <row>
    case_name=$1 case_dir=$PWD problems=() cleanups=() case_ending=broke-off skip_reason=
    case_env=("FORMSPLIT_STANDIN_EXIT=$StandinExit"
              "FORMSPLIT_STANDIN_RECORD=$(windows_path "$case_dir/record.txt")")
    trap end_case EXIT
    "$2" "$3"
    case_ending=ran
}

problem() {
    problems+=("$*")
}

at_case_end() {  # at_case_end <command> [<argument>...]
    cleanups+=("$(printf '%q ' "$@")")
}

# Ends the case at once, neither passed nor failed, saying why.
skip_case() {
    case_ending=skipped skip_reason=$*
    exit
}

end_case() {
    local status=$? i
    for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do
        eval "${cleanups[i]}"
    done
    case $case_ending in
        skipped)
            echo "SKIP $case_name: $skip_reason"
            exit "$SkipStatus" ;;
        broke-off) problem "the case broke off with status $status" ;;
    esac
    if [ ${#problems[@]} -eq 0 ]; then
        echo "PASS $case_name"
        exit 0
    fi
    local joined
    joined=$(printf '%s; ' "${problems[@]}")
    echo "FAIL $case_name: ${joined%; }"
    exit "$FailStatus"
}

# --- Running programs under Wine ---------------------------------------------

wine_run() {
    timeout "$RunLimit" "$wine" "$@"
}

# Writes run.bat in the case folder: it runs a program with the text after
# the program's name on its command line exactly as given, and records the
# exit status as a batch file sees it (%ERRORLEVEL% and "if errorlevel") in
# status.txt.
write_run_batch() {  # write_run_batch <program> <tail>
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
}

# Runs a program from run.bat (write_run_batch).
run_batch() {  # run_batch <program> <tail>
    write_run_batch "$1" "$2"
    # What formsplit writes to a standard error that the batch file does not
    # redirect is kept beside the case folder, which holds the run's files.
    (cd "$case_dir" && env "${case_env[@]}" timeout "$RunLimit" "$wine" cmd /c run.bat 2>"$case_dir.stderr")
}

run_formsplit() {  # run_formsplit <tail>
    run_batch "$formsplit" "$1"
}

# Runs a program as run_batch does, and reads and answers the box with the
# caption: the box's caption and text go to box.txt, its form to
# box-form.txt. A box that no case expects blocks the program until the
# time-out ends it.
run_batch_with_box() {  # run_batch_with_box <caption> <program> <tail>
    local caption=$1 program=$2 tail=$3
    run_batch "$program" "$tail" &
    local runner=$!
    if ! wine_run "$(helper boxreader)" "$caption" "$(windows_path "$case_dir/box.txt")" "$BoxWait" \
        "$(windows_path "$case_dir/box-form.txt")"; then
        problem "no box captioned '$caption'"
    fi
    wait "$runner"
}

run_formsplit_with_box() {  # run_formsplit_with_box <caption> <tail>
    run_batch_with_box "$1" "$formsplit" "$2"
}

# --- What a case expects -----------------------------------------------------

expect_status() {
    local expected=$1 level
    for level in "${Levels[@]}"; do
        if [ "$level" -le "$1" ]; then
            expected+=$'\n'$level
        fi
    done
    local actual
    if [ ! -f "$case_dir/status.txt" ]; then
        local said
        said=$(tr -s '\r\n' ' ' <"$case_dir.stderr" 2>/dev/null)
        problem "the batch file recorded no status: it was ended after $RunLimit s (a box that no case answers waits for ever)${said:+; standard error: $said}"
        return
    fi
    actual=$(tr -d '\r' <"$case_dir/status.txt")
    if [ "$actual" != "$expected" ]; then
        problem "status seen by the batch file: '${actual//$'\n'/ }', expected '${expected//$'\n'/ }'"
    fi
}

# Sets the variable to the file's text exactly as it stands, with the line
# end at its end that a command substitution would drop; empty where there
# is no file.
read_text() {  # read_text <variable> <file>
    local read_text_bytes
    read_text_bytes=$(cat "$2" 2>/dev/null; printf x)
    printf -v "$1" '%s' "${read_text_bytes%x}"
}

# The box read: box_caption, and box_text.
read_box() {
    local content
    read_text content "$case_dir/box.txt"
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

expect_box() {  # expect_box <caption> <text>
    expect_box_form
    read_box
    if [ "$box_caption" != "$1" ] || [ "$box_text" != "$2" ]; then
        problem "box '$box_caption' reads '$(printf %q "$box_text")', expected '$1' reading '$(printf %q "$2")'"
    fi
}

# The one reading of a report, in a box or on standard error: the address
# line, the second line ("kind : message"), the address again, trace lines
# of the same form where the trace is allowed, and an empty line, each
# ended by CR LF. Sets report_address (0x and eight digits) and report_line;
# fails, with both empty, on a text of another form.
parse_report() {  # parse_report <text> <trace-allowed | no-trace>
    local crlf=$'\r\n'
    local form="^An unhandled exception occurred at 0x([0-9A-F]{8}) :$crlf([^$crlf]*)$crlf  0x([0-9A-F]{8})$crlf((  0x[0-9A-F]{8}$crlf)*)$crlf\$"
    report_address='' report_line=''
    [[ $1 =~ $form ]] && [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[3]}" ] || return 1
    [ "$2" = trace-allowed ] || [ -z "${BASH_REMATCH[4]}" ] || return 1
    report_address=0x${BASH_REMATCH[1]} report_line=${BASH_REMATCH[2]}
}

# The error box of a report with that second line.
expect_error_box() {  # expect_error_box <second line> <trace-allowed | no-trace>
    expect_box_form
    read_box
    if [ "$box_caption" != Error ] || ! parse_report "$box_text" "$2" || [ "$report_line" != "$1" ]; then
        problem "error box '$box_caption' reads '$(printf %q "$box_text")', expected the report of '$1' ($2)"
    fi
}

# The address that the report in the box gives, for a case that looks it
# up; nothing where the box holds no report.
box_report_address() {
    read_box
    parse_report "$box_text" trace-allowed
    printf '%s' "$report_address"
}

# The report with that second line on the standard error that the batch
# file sends to err.txt.
expect_report() {  # expect_report <second line>
    local report
    read_text report "$case_dir/err.txt"
    if ! parse_report "$report" trace-allowed || [ "$report_line" != "$1" ]; then
        problem "err.txt reads '$(printf %q "$report")', expected the report of '$1'"
    fi
}

expect_same_file() {  # expect_same_file <file> <the file it must equal>
    if ! cmp -s "$1" "$2"; then
        problem "${1#"$case_dir"/} differs from ${2#"$source_dir"/}"
    fi
}

expect_missing() {
    if [ -e "$case_dir/$1" ]; then
        problem "$1 was created"
    fi
}

# The stand-in's record: the command line it was started with, that none
# of the files it was given was still held open when it started (it opens
# each without sharing), and each line of the list file it was given with
# whether that file exists.
expect_form_program_run() {  # expect_form_program_run <command line> <form file>...
    local command_line=$1
    shift
    local record=$case_dir/record.txt
    local actual expected
    actual=$(sed -n 's/^command line=//p' "$record" 2>/dev/null)
    if [ "$actual" != "$command_line" ]; then
        problem "form program started with '$actual', expected '$command_line'"
    fi
    actual=$(sed -n 's/^held=//p' "$record" 2>/dev/null)
    if [ "$actual" != none ]; then
        problem "the form program found files still held: '$actual'"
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

# The stand-in's record of how it was started: each line its record must hold.
expect_started_as() {  # expect_started_as <line>...
    local line record=$case_dir/record.txt
    for line in "$@"; do
        grep -qxF "$line" "$record" 2>/dev/null ||
            problem "the form program's record lacks '$line' (it has: $(grep -E '^(startup|priority|current folder|environment|inherited)' "$record" 2>/dev/null | tr '\n' '|'))"
    done
}
