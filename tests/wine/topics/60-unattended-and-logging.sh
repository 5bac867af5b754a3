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
