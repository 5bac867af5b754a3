# shellcheck shell=bash source-path=SCRIPTDIR/..
# The programs signed with Authenticode, as tools/release.sh --sign signs
# them (tools/sign-program.sh), by a throwaway authority and key made for
# the case: the signature verifies against the authority, and the signed
# program still splits the worked example and starts the form program.
# shellcheck source=fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../fixtures.sh"

SignedPrograms=(formsplit twin)

case_signed_program() {  # case_signed_program <formsplit | twin>
    local program=${!1} signing
    signing=$(mktemp -d)
    at_case_end rm -rf "$signing"
    "$source_dir/tests/release/make-signer.sh" "$signing" 'a password' ||
        { problem "no throwaway key"; return; }
    formsplit=$case_dir/$(basename "$program")
    FORMSPLIT_SIGN_PASSWORD='a password' "$source_dir/tools/sign-program.sh" "$signing/signer.pfx" \
        "$program" "$formsplit" || { problem "$program could not be signed"; return; }
    osslsigncode verify -CAfile "$signing/authority.crt" -in "$formsplit" >/dev/null ||
        problem "the signature of $(basename "$program") does not verify"
    install_setup
    copy_worked_input batch.xml
    run_formsplit batch.xml
    expect_status "$StandinExit"
    expect_worked_outputs "$case_dir"
    expect_form_program_run "$(setup_command_line batch.Txt)" batch0001.Xml batch0002.Xml
}
add_rows signed- case_signed_program "${SignedPrograms[@]}"
