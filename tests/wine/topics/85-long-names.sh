# shellcheck shell=bash source-path=SCRIPTDIR/..
# Names past MAX_PATH (260): a batch named by its full path in a folder so
# deep that every name formsplit opens is longer, so that each goes through
# the \\?\ form of the name; the files written are as in a short folder,
# with the same attributes.
# shellcheck source=fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../fixtures.sh"

LongFolder=$(printf 'f%.0s' {1..120})/$(printf 'g%.0s' {1..120})

# How the batch's folder is named on the command line. Each row: the case,
# and the form of the name:
#   drive    Z:\... (the case folder as Wine's drive Z: shows it);
#   unc      \\server\share\..., a share that Wine maps to a folder of its
#            prefix, dosdevices/unc/server/share, here the case folder;
#   device   \\.\Z:\..., a device name, which starts with \\ as a share's
#            does but is no share: its long form is \\?\Z:\..., not
#            \\?\UNC\.\Z:\..., which the system rejects (error 123).
LongNameCases=(
    'long-names|drive'
    'long-names-unc|unc'
    'long-names-device|device'
)
UncServer=formsplit
ShareStart="\\\\"             # \\server\share\...
DeviceStart="\\\\.\\"         # \\.\Z:\...
LongStart="\\\\?\\"           # \\?\Z:\...
LongShareStart="\\\\?\\UNC\\"  # \\?\UNC\server\share\...

# The case folder as the share \\UncServer\<case>, until the case ends.
share_case_folder() {
    local share=$WINEPREFIX/dosdevices/unc/$UncServer/$case_name
    mkdir -p "$(dirname "$share")"
    ln -sfn "$case_dir" "$share"
    at_case_end rm -f "$share"
}

# The Windows name of the case folder in that form.
case_folder_named_as() {  # case_folder_named_as <drive | unc | device>
    case $1 in
        drive) windows_path "$case_dir" ;;
        device) printf '%s' "$DeviceStart$(windows_path "$case_dir")" ;;
        unc) printf '%s' "$ShareStart$UncServer\\$case_name" ;;
    esac
}

# The \\?\ form of a name that a program past MAX_PATH opens the file by.
long_form() {  # long_form <Windows name>
    case $1 in
        "$DeviceStart"*) printf '%s' "$LongStart${1#"$DeviceStart"}" ;;
        "$ShareStart"*) printf '%s' "$LongShareStart${1#"$ShareStart"}" ;;
        *) printf '%s' "$LongStart$1" ;;
    esac
}

case_long_names() {  # case_long_names <row>
    local form=${1#*|} named folder
    [ "$form" != unc ] || share_case_folder
    named=$(case_folder_named_as "$form")\\${LongFolder//\//\\}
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
    expect_written_attributes "$(long_form "$named")\\"
}
add_rows '' case_long_names "${LongNameCases[@]}"
