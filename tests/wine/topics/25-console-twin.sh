# shellcheck shell=bash source-path=SCRIPTDIR/..
# The console twin, formsplit-console.exe: the runs of formsplit.exe, but
# for where a text goes. It shows no box while it has a standard error, on
# the desktop a person sees as on a window station nobody sees: a file
# gets the text's Windows-1250 bytes, and a console its characters, which
# a terminal shows as UTF-8.
# shellcheck source=fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../fixtures.sh"

# Each row: the case, the argument, the status, and what standard error
# holds: the usage text, a report's second line, or nothing. The split runs
# the stand-in, whose status is passed on.
TwinRuns=(
    'usage||0|usage'
    'missing-input|missing.xml|217|EINOUTERROR : File not found'
    "worked-example|batch.xml|$StandinExit|"
)

# A row run on the desktop a person sees, from a batch file that sends
# standard error to err.txt (a box would stop the batch file until the
# time-out), or on a window station nobody sees (unattended.exe).
case_twin_run() {  # case_twin_run <desktop | unattended> <row>
    local station=$1 name argument status text
    IFS='|' read -r name argument status text <<<"$2"
    formsplit=$twin
    install_setup
    copy_worked_input batch.xml
    if [ "$station" = desktop ]; then
        run_formsplit "$argument 2>err.txt"
    else
        run_batch "$(helper unattended)" "$(unattended_formsplit "$argument")"
    fi
    expect_status "$status"
    case $text in
        usage)
            cmp -s "$case_dir/err.txt" <(usage_text | iconv -f UTF-8 -t CP1250) ||
                problem "err.txt does not hold the usage text in Windows-1250" ;;
        '')
            [ -s "$case_dir/err.txt" ] && problem "err.txt holds '$(cat "$case_dir/err.txt")'"
            expect_worked_outputs "$case_dir"
            expect_form_program_run "$(setup_command_line batch.Txt)" batch0001.Xml batch0002.Xml ;;
        *)
            expect_report "$text"
            expect_no_form_program_run ;;
    esac
}
case_twin_on_desktop() { case_twin_run desktop "$1"; }
case_twin_unattended() { case_twin_run unattended "$1"; }
add_rows twin- case_twin_on_desktop "${TwinRuns[@]}"
add_rows twin-unattended- case_twin_unattended "${TwinRuns[@]}"

# What a terminal shows of Wine's console: its control sequences (cursor,
# erasing) and carriage returns dropped, and the blanks that end a line,
# which the console draws as cursor moves.
terminal_text() {  # terminal_text <file>
    sed -e $'s/\x1b\\[[0-9;?]*[A-Za-z]//g' -e $'s/\r//g' -e 's/ *$//' "$1"
}

# On a console, the text as a box would read: its caption on a line, then
# the text. Wine's console runs on the pseudo-terminal that `script` makes,
# in a UTF-8 locale: the letters of the usage text, written as characters,
# reach the terminal as UTF-8 whatever the Windows code page. Each row: the
# case, the argument, the status, the lines the terminal shows (a report's
# address as 0xADDRESS).
TwinConsoleRuns=(
    "usage||0|     Információ
$(usage_text | tr -d '\r' | sed 's/ *$//')"
    'missing-input|missing.xml|217|Error
An unhandled exception occurred at 0xADDRESS :
EINOUTERROR : File not found
  0xADDRESS'
)

case_twin_on_console() {  # case_twin_on_console <row>
    local name argument status lines
    IFS='|' read -r -d '' name argument status lines <<<"$1"
    lines=${lines%$'\n'}
    formsplit=$twin
    install_setup
    write_run_batch "$formsplit" "$argument"
    (cd "$case_dir" && env "${case_env[@]}" LC_ALL=C.UTF-8 timeout "$RunLimit" \
        script -qec "$(printf '%q ' "$wine" cmd /c run.bat)" /dev/null </dev/null >tty.txt 2>"$case_dir.stderr")
    expect_status "$status"
    local shown
    shown=$(terminal_text "$case_dir/tty.txt" | sed -E 's/0x[0-9A-F]{8}/0xADDRESS/')
    [[ $shown == "$lines"$'\n'* || $shown == "$lines" ]] ||
        problem "the terminal shows '$(printf %q "$shown")', expected '$(printf %q "$lines")'"
}
add_rows twin-on-console- case_twin_on_console "${TwinConsoleRuns[@]}"
