# shellcheck shell=bash source-path=SCRIPTDIR/..
# Runs that nobody watches (no box, the text on standard error, no wait),
# and a standard error that a batch file logs beside the box.
# shellcheck source=fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../fixtures.sh"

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

case_unattended() {  # case_unattended <row>
    local name argument setup status text
    IFS='|' read -r name argument setup status text <<<"$1"
    copy_worked_input batch.xml
    case $setup in
        form-program\ *) install_setup; case_env+=("FORMSPLIT_STANDIN_EXIT=${setup#* }") ;;
        dword) set_setup_path REG_DWORD 5 ;;
    esac
    run_batch "$(helper unattended)" "$(unattended_formsplit "$argument")"
    expect_status "$status"
    case $text in
        usage)
            cmp -s "$case_dir/err.txt" <(usage_text | iconv -f UTF-8 -t CP1250) ||
                problem "err.txt does not hold the usage text" ;;
        '') [ -s "$case_dir/err.txt" ] && problem "err.txt holds '$(cat "$case_dir/err.txt")'" ;;
        *) expect_report "$text" ;;
    esac
}
add_rows unattended- case_unattended "${UnattendedCases[@]}"

# On a desktop a person sees, a batch file that sends standard error to a
# file gets the box's text there, byte for byte, and the box as well.
case_logged_report() {
    install_setup
    run_formsplit_with_box Error 'missing.xml 2>err.txt'
    expect_error_box 'EINOUTERROR : File not found' trace-allowed
    cmp -s "$case_dir/err.txt" <(printf '%s' "$box_text") || problem "err.txt differs from the box's text"
    expect_status 217
    expect_no_form_program_run
}
add_case report-box-and-logged-stderr case_logged_report

# What Wine shows of the Application log on its debug channels (Wine 8):
# RegisterEventSourceW's source, ReportEventW's type (1, an error),
# category and event ID, and, on the channel eventlog, each event's text as
# an escaped wide string.
EventChannels=-all,err+eventlog,fixme+advapi

# The one event the run logged: from the source "formsplit", an error of
# event ID 217 whose text is the caption "Error" on a line, the report with
# that second line, and the batch.
expect_logged_report() {  # expect_logged_report <second line> <batch>
    local log=$case_dir.stderr sources types texts escaped text report
    sources=$(grep -c 'fixme:advapi:RegisterEventSourceW ((null),L"formsplit")' "$log")
    types=$(grep -cE 'fixme:advapi:ReportEventW \([0-9A-F]+,0x0001,0x0000,0x000000d9,' "$log")
    texts=$(grep -c ':err:eventlog:ReportEventW ' "$log")
    if [ "$sources $types $texts" != "1 1 1" ]; then
        problem "logged $texts events ($sources from the source formsplit, $types errors of ID 217), expected one"
        return
    fi
    escaped=$(sed -n 's/.*:err:eventlog:ReportEventW L"\(.*\)"$/\1/p' "$log")
    text=$(printf '%b' "$escaped")
    report=${text#Error$'\r\n'}
    report=${report%"Batch: $2"}
    if [ "$report" = "$text" ] || [ "Error"$'\r\n'"${report}Batch: $2" != "$text" ] ||
        ! parse_report "$report" trace-allowed || [ "$report_line" != "$1" ]; then
        problem "the event reads '$escaped', expected the caption, the report of '$1' and the batch $2"
    fi
}

expect_nothing_logged() {
    local events
    events=$(grep -c -e 'ReportEventW' -e 'RegisterEventSourceW' "$case_dir.stderr")
    [ "$events" = 0 ] ||
        problem "the run logged: $(grep -h ':err:eventlog:' "$case_dir.stderr" | tr '\n' ' ')"
}

# Where a report goes to the Application log: once, from either program,
# on a window station nobody sees, with a standard error (to err.txt) or
# with none, and at once; never the usage text, and nothing on the desktop
# a person sees, where the box is seen or the console twin's standard
# error gets the text. Fields: case, program, where it runs (unseen,
# unseen-no-stderr, desktop), the batch named (in the case folder, where
# it does not exist), status, the second line of the report logged (empty:
# nothing logged).
LoggingCases=(
    'formsplit-unseen|formsplit|unseen|missing.xml|217|EINOUTERROR : File not found'
    'formsplit-unseen-no-stderr|formsplit|unseen-no-stderr|missing.xml|217|EINOUTERROR : File not found'
    'twin-unseen|twin|unseen|missing.xml|217|EINOUTERROR : File not found'
    'twin-unseen-no-stderr|twin|unseen-no-stderr|missing.xml|217|EINOUTERROR : File not found'
    'formsplit-usage-unseen|formsplit|unseen||0|'
    'twin-usage-unseen-no-stderr|twin|unseen-no-stderr||0|'
    'formsplit-desktop|formsplit|desktop|missing.xml|217|'
    'twin-desktop|twin|desktop|missing.xml|217|'
)

case_logging() {  # case_logging <row>
    local name program station batch status line argument=''
    IFS='|' read -r name program station batch status line <<<"$1"
    [ "$program" = twin ] && formsplit=$twin
    [ -n "$batch" ] && batch=$(windows_path "$case_dir/$batch") argument="\"$batch\""
    install_setup
    case_env+=("WINEDEBUG=$EventChannels")
    case $station in
        unseen) run_batch "$(helper unattended)" "$(unattended_formsplit "$argument")" ;;
        unseen-no-stderr)
            run_batch "$(helper unattended)" "--no-standard-error $(unattended_formsplit "$argument")"
            [ -s "$case_dir/err.txt" ] && problem "err.txt holds '$(cat "$case_dir/err.txt")'" ;;
        desktop)
            if [ "$program" = twin ]; then
                run_formsplit "$argument 2>err.txt"
            else
                run_formsplit_with_box Error "$argument"
            fi ;;
    esac
    expect_status "$status"
    if [ -n "$line" ]; then
        expect_logged_report "$line" "$batch"
    else
        expect_nothing_logged
    fi
}
add_rows logged- case_logging "${LoggingCases[@]}"
