# shellcheck shell=bash source-path=SCRIPTDIR/..
# The registry value SetupPath that locates the form program: the forms it
# is used in as stored, and the contents that locate no form program.
# shellcheck source=fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../fixtures.sh"

# The setup folder is used as stored: no separator added, the last byte
# dropped as the terminating zero, environment references left alone. Each
# case offers the form program both where the stored text leads and where a
# wrong reading would lead, and the command line shows which one ran.
case_setup_path_without_backslash() {
    install_form_program "$case_dir/setup/Ormu.Exe"
    install_form_program "$case_dir/setupOrmu.Exe"
    copy_worked_input batch.xml
    set_setup_path REG_SZ "$(windows_path "$case_dir/setup")"
    run_formsplit batch.xml
    expect_status "$StandinExit"
    expect_form_program_run "\"$(windows_path "$case_dir/setupOrmu.Exe")\"  -i@\"batch.Txt\"" \
        batch0001.Xml batch0002.Xml
}
add_case setup-path-without-backslash case_setup_path_without_backslash

case_setup_path_unterminated() {
    install_form_program "$case_dir/ab/Ormu.Exe"
    install_form_program "$case_dir/abOrmu.Exe"
    copy_worked_input batch.xml
    set_setup_path_unterminated "$(windows_path "$case_dir/ab")\\"
    run_formsplit batch.xml
    expect_status "$StandinExit"
    expect_form_program_run "\"$(windows_path "$case_dir/abOrmu.Exe")\"  -i@\"batch.Txt\"" \
        batch0001.Xml batch0002.Xml
}
add_case setup-path-unterminated case_setup_path_unterminated

case_setup_path_expand_sz() {
    install_form_program "$case_dir/setup/Ormu.Exe"
    install_form_program "$case_dir/%FORMSPLIT_SETUP%/Ormu.Exe"
    copy_worked_input batch.xml
    case_env+=("FORMSPLIT_SETUP=$(windows_path "$case_dir/setup")")
    set_setup_path REG_EXPAND_SZ "%FORMSPLIT_SETUP%\\"
    run_formsplit batch.xml
    expect_status "$StandinExit"
    expect_form_program_run '"%FORMSPLIT_SETUP%\Ormu.Exe"  -i@"batch.Txt"' batch0001.Xml batch0002.Xml
}
add_case setup-path-expand-sz-unexpanded case_setup_path_expand_sz

# Registry contents that locate no form program: the status, and the report
# that some of them give. Each row: the case; what the registry holds ("no
# key"; "other" value, without SetupPath; or a type and data for
# SetupPath); what the setup folder holds ("-" for no folder, "folder" for a
# folder where Ormu.Exe goes); the status; the report's second line, "-"
# for no box.
SetupPathDword='EREGISTRYEXCEPTION : Invalid registry data type: "SetupPath"'
UnusableSetups=(
    'setup-key-missing|no key|-|2|-'
    'setup-path-empty|REG_SZ |-|2|-'
    "setup-path-dword|REG_DWORD 5|-|217|$SetupPathDword"
    "setup-path-value-missing|other value|-|217|$SetupPathDword"
    'form-program-missing|REG_SZ setup|empty|2|-'
    # It passes the existence test, and the start that fails counts as a
    # form program not found.
    'form-program-is-a-directory|REG_SZ setup|folder|2|-'
)

case_unusable_setup() {  # case_unusable_setup <row>
    local name registry folder status report
    IFS='|' read -r name registry folder status report <<<"$1"
    copy_worked_input batch.xml
    case $folder in
        empty) mkdir "$case_dir/setup" ;;
        folder) mkdir -p "$case_dir/setup/Ormu.Exe" ;;
    esac
    case $registry in
        'no key') delete_ormu_key ;;
        'other value')
            delete_ormu_key
            wine_run reg add "$OrmuKey" /v Other /t REG_SZ /d x /f >/dev/null ;;
        'REG_SZ setup') set_setup_path REG_SZ "$(windows_path "$case_dir/setup")\\" ;;
        *) set_setup_path "${registry%% *}" "${registry#* }" ;;
    esac
    if [ "$report" = - ]; then
        run_formsplit batch.xml
    else
        run_formsplit_with_box Error batch.xml
        expect_error_box "$report" no-trace
    fi
    expect_status "$status"
    expect_no_form_program_run
}
add_rows '' case_unusable_setup "${UnusableSetups[@]}"
