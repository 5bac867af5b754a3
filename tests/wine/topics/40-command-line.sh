# shellcheck shell=bash source-path=SCRIPTDIR/..
# The batch named on the command line as a batch file passes it: quotes,
# apostrophes and further arguments.
# shellcheck source=fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../fixtures.sh"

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

case_quoting() {  # case_quoting <row>
    local name tail input list case_windows
    IFS='|' read -r name tail input list <<<"$1"
    case_windows=$(windows_path "$case_dir")
    tail=${tail//@CASE@/$case_windows}
    list=${list//@CASE@/$case_windows}
    install_setup
    copy_worked_input "$input"
    run_formsplit "$tail"
    expect_status "$StandinExit"
    local base=${list%.Txt}
    expect_form_program_run "$(setup_command_line "$list")" "${base}0001.Xml" "${base}0002.Xml"
}
add_rows command-line- case_quoting "${QuotingCases[@]}"
