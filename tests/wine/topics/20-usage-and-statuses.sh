# shellcheck shell=bash source-path=SCRIPTDIR/..
# The usage box, a name that is not a batch's, and the exit statuses that a
# batch file sees: the report of a missing batch, the worked example, and
# the form program's own codes passed on whole.
# shellcheck source=fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../fixtures.sh"

UsageCaption='     Információ'

# The usage box is checked under a Cyrillic ANSI code page (1251): there its
# Windows-1250 letters only read right when the box converts them itself.
CyrillicLocale=ru_RU.UTF-8

case_usage() {
    use_locale "$CyrillicLocale" || return
    run_formsplit_with_box "$UsageCaption" ''
    expect_box "$UsageCaption" "$(usage_text)"
    expect_status 0
}
add_case usage case_usage

case_name_test() {
    copy_worked_input batch.xm
    run_formsplit batch.xm
    expect_status 0
    expect_missing batch.Txt
}
add_case name-test-fails-silently case_name_test

case_missing_input() {
    install_setup
    run_formsplit_with_box Error missing.xml
    expect_error_box 'EINOUTERROR : File not found' trace-allowed
    expect_status 217
    expect_missing missing.Txt
    expect_no_form_program_run
}
add_case missing-input case_missing_input

# The worked example split, and what the form program does with the status
# that a batch file then sees: formsplit passes the form program's exit code
# on whole, and waits for its end, however long it takes. Each row: the
# case, the stand-in's setting, the status.
FormProgramRuns=(
    'worked-example|FORMSPLIT_STANDIN_EXIT=0|0'
    'form-program-exit-1|FORMSPLIT_STANDIN_EXIT=1|1'
    'form-program-exit-2|FORMSPLIT_STANDIN_EXIT=2|2'
    'form-program-exit-256|FORMSPLIT_STANDIN_EXIT=256|256'
    'form-program-exit-258|FORMSPLIT_STANDIN_EXIT=258|258'
    "slow-form-program|FORMSPLIT_STANDIN_DELAY=2500|$StandinExit"  # milliseconds
)

case_form_program_run() {  # case_form_program_run <row>
    local name setting status
    IFS='|' read -r name setting status <<<"$1"
    install_setup
    copy_worked_input batch.xml
    case_env+=("$setting")
    run_formsplit batch.xml
    expect_status "$status"
    expect_worked_outputs "$case_dir"
    expect_form_program_run "$(setup_command_line batch.Txt)" batch0001.Xml batch0002.Xml
}
add_rows '' case_form_program_run "${FormProgramRuns[@]}"
