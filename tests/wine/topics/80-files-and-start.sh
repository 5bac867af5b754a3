# shellcheck shell=bash source-path=SCRIPTDIR/..
# How the form program is started, and the files written: their share mode
# while formsplit writes them, their attributes, and earlier outputs
# replaced whole.
# shellcheck source=fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../fixtures.sh"

# The form program starts as CreateProcessA with no startup flags (so its
# standard handles are not formsplit's), SW_SHOWNORMAL, normal priority,
# formsplit's own folder and environment, and none of formsplit's handles:
# formsplit is started by holdfile, which holds a file open on an
# inheritable handle, so that formsplit holds one too. Each row: the case,
# the batch as formsplit is given it, and the list file as the form program
# is given it (@CASE@ stands for the case folder's Windows path). formsplit
# runs in the case folder.
StartCases=(
    'form-program-start|batch.xml|batch.Txt'
    'form-program-start-batch-elsewhere|"@CASE@\forms\batch.xml"|@CASE@\forms\batch.Txt'
)
NoStartupFlags='startup=flags 0 show 1'
NormalPriority='priority=20'
CaseMark='FORMSPLIT_CASE_MARK=a value, with spaces'

case_form_program_start() {  # case_form_program_start <row>
    local name argument list case_windows
    IFS='|' read -r name argument list <<<"$1"
    case_windows=$(windows_path "$case_dir")
    argument=${argument//@CASE@/$case_windows}
    list=${list//@CASE@/$case_windows}
    install_setup
    copy_worked_input batch.xml
    copy_worked_input forms/batch.xml
    case_env+=("$CaseMark")
    run_batch "$(helper holdfile)" "--inheritable held.txt \"$(windows_path "$formsplit")\" $argument"
    expect_status "$StandinExit"
    expect_form_program_run "$(setup_command_line "$list")" "${list%.Txt}0001.Xml" "${list%.Txt}0002.Xml"
    expect_started_as "$NoStartupFlags" "$NormalPriority" "current folder=$case_windows" \
        "environment $CaseMark" "inherited=none"
}
add_rows '' case_form_program_start "${StartCases[@]}"

# Another program that opens a file formsplit holds open is refused
# (ERROR_SHARING_VIOLATION 32), whatever access it asks for: the list file
# and the open form file. (The input here is a named pipe, which Wine shares
# whatever the share mode.) Each probe's expected line.
HeldFiles=('batch.Txt read 32 write 32 delete 32'
           'batch0001.Xml read 32 write 32 delete 32')
HoldWait=10  # seconds to wait for formsplit to open the form file

HeldFormLines=2500  # lines of the first form: more than formsplit's 64 KiB load

# The first part of the held batch: its head and a first form longer than a
# load, left open.
held_batch_head() {
    printf '<?xml version="1.0"?>\r\n<nyomtatvanyok>\r\n  <nyomtatvany>\r\n'
    local line
    for ((line = 0; line < HeldFormLines; line++)); do
        printf '    <field id="A%d">1234</field>\r\n' "$line"
    done
}

held_batch_tail() {
    printf '  </nyomtatvany>\r\n  <nyomtatvany>\r\n  </nyomtatvany>\r\n</nyomtatvanyok>\r\n'
}

# The batch is a named pipe that the case writes in two parts, so that
# formsplit is held in the middle of the first form, with its files open
# and a load written to the form file, while the case looks at them from
# another program. formsplit reads until a load is full.
case_files_while_written() {
    install_setup
    mkfifo "$case_dir/batch.xml"
    local writer
    exec {writer}<>"$case_dir/batch.xml"
    # Only the case holds the pipe's writing end: formsplit sees its end.
    run_formsplit batch.xml {writer}>&- &
    local runner=$!
    held_batch_head >&"$writer"
    local waited=0
    while [ ! -e "$case_dir/batch0001.Xml" ] && [ $waited -lt $((HoldWait * 10)) ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    local actual expected
    actual=$(cd "$case_dir" && wine_run "$(helper fileprobe)" open batch.Txt batch0001.Xml | tr -d '\r')
    expected=$(printf '%s\n' "${HeldFiles[@]}")
    [ "$actual" = "$expected" ] ||
        problem "while formsplit runs, opening its files gives '${actual//$'\n'/ | }', expected '${expected//$'\n'/ | }'"
    held_batch_tail >&"$writer"
    exec {writer}>&-
    wait "$runner"
    expect_status "$StandinExit"
    expect_form_program_run "$(setup_command_line batch.Txt)" batch0001.Xml batch0002.Xml
    expect_written_attributes ''
}
add_case files-while-written case_files_while_written

# A batch of many small forms, whose form files are closed on threads of
# their own while the split goes on: the form program, which opens each one
# without sharing as it starts, finds none still held.
ManyForms=300

case_many_forms_released() {
    install_setup
    local form names=()
    {
        printf '<?xml version="1.0"?>\r\n<nyomtatvanyok>\r\n'
        for ((form = 1; form <= ManyForms; form++)); do
            printf '  <nyomtatvany>\r\n    <field id="A">%d</field>\r\n  </nyomtatvany>\r\n' "$form"
            names+=("$(printf 'batch%04d.Xml' "$form")")
        done
        printf '</nyomtatvanyok>\r\n'
    } >"$case_dir/batch.xml"
    run_formsplit batch.xml
    expect_status "$StandinExit"
    expect_form_program_run "$(setup_command_line batch.Txt)" "${names[@]}"
}
add_case many-forms-released case_many_forms_released

# Outputs of an earlier, longer run are replaced whole (CREATE_ALWAYS, not
# a write over the old contents).
case_outputs_replaced() {
    install_setup
    copy_worked_input batch.xml
    local file
    for file in "${WorkedOutputs[@]}"; do
        head -c 4000 /dev/zero | tr '\0' x >"$case_dir/$file"
    done
    run_formsplit batch.xml
    expect_status "$StandinExit"
    expect_worked_outputs "$case_dir"
}
add_case outputs-replaced case_outputs_replaced
