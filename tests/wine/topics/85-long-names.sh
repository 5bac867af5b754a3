# shellcheck shell=bash source-path=SCRIPTDIR/..
# Names past MAX_PATH (260): a batch named by its full path in a folder so
# deep that every name formsplit opens is longer, so that each goes through
# the \\?\ form of the name; the files written are as in a short folder,
# with the same attributes.
# shellcheck source=fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../fixtures.sh"

LongFolder=$(printf 'f%.0s' {1..120})/$(printf 'g%.0s' {1..120})

case_long_names() {
    local named folder
    named=$(windows_path "$case_dir")\\${LongFolder//\//\\}
    folder=$case_dir/$LongFolder
    install_setup
    mkdir -p "$folder"
    cp "$worked/batch.xml" "$folder/batch.xml"
    run_formsplit "\"$named\\batch.xml\""
    expect_status "$StandinExit"
    expect_worked_outputs "$folder" batch0001.Xml batch0002.Xml
    # The stand-in cannot look a name past MAX_PATH up; the list is read here.
    local started
    started=$(sed -n 's/^command line=//p' "$case_dir/record.txt" 2>/dev/null)
    [ "$started" = "$(setup_command_line "$named\\batch.Txt")" ] ||
        problem "form program started with '$started'"
    cmp -s "$folder/batch.Txt" <(printf '%s\r\n' "$named\\batch0001.Xml" "$named\\batch0002.Xml") ||
        problem "batch.Txt does not list the two form files by their full names: '$(cat "$folder/batch.Txt" 2>/dev/null)'"
    expect_written_attributes "\\\\?\\$named\\"
}
add_case long-names case_long_names
