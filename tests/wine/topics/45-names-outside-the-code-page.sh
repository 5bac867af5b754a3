# shellcheck shell=bash source-path=SCRIPTDIR/..
# Names that the ANSI code page cannot write, under Windows-1252 as on a
# US, British or German Windows: a Hungarian ő in a folder or in the
# batch's name, a fullwidth quotation mark. A look-alike beside each (o for
# ő, a plain quotation mark) is what a best-fit conversion would have
# named: it must be left alone. The same name under Windows-1250, where it
# can be written, goes on as it stands.
#
# The batch's path reaches formsplit through a variable of run.bat, which
# cmd expands and passes on in UTF-16, as Explorer passes a batch dropped
# on formsplit.
# shellcheck source=fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../fixtures.sh"

WesternLocale=en_US.UTF-8  # ANSI code page 1252
CentralLocale=hu_HU.UTF-8  # ANSI code page 1250
NoAnsiForm='EXCEPTION : Unknown Run-Time error : 1113'
BatchTail='"%FORMSPLIT_BATCH%"'

program_named() {  # program_named <formsplit | twin>
    if [ "$1" = twin ]; then printf '%s' "$twin"; else printf '%s' "$formsplit"; fi
}

# The worked example as <batch> and as its <look-alike> beside it, the form
# program registered, the ANSI code page of <locale>; the batch file hands
# formsplit <named> (the batch's own path where none is given).
set_up_beside_look_alike() {  # set_up_beside_look_alike <locale> <batch> <look-alike> [<named>]
    use_locale "$1" || return
    install_setup
    copy_worked_input "$2"
    copy_worked_input "$3"
    case_env+=("FORMSPLIT_BATCH=${4:-$2}")
}

# Whether a name is one the system made short: ASCII, with a tilde.
is_short_name() {  # is_short_name <name>
    [[ $1 =~ ^[!-~]+$ ]] && [[ $1 == *'~'* ]]
}

# Sets short_folder to the short name by which formsplit gave the form
# program the list file in the folder, as the stand-in recorded it: an
# ASCII name with a tilde, as the system makes short names, that is not the
# look-alike's.
read_short_folder() {  # read_short_folder <look-alike>
    local list
    list=$(sed -n 's/^list file=//p' "$case_dir/record.txt" 2>/dev/null)
    short_folder=${list%\\*}
    if ! is_short_name "$short_folder" || [ "$short_folder" = "$1" ] ||
        [ "$short_folder" = "$list" ]; then
        problem "the list file was given as '$list', not in the folder's short name"
    fi
}

# The batch in the folder is split and imported through the folder's short
# name; the look-alike folder's batch is neither split nor imported.
case_folder_outside() {  # case_folder_outside <name>|<formsplit | twin>|<folder>|<look-alike>
    local program folder look_alike short_folder
    IFS='|' read -r _ program folder look_alike <<<"$1"
    set_up_beside_look_alike "$WesternLocale" "$folder/batch.xml" "$look_alike" \
        "$folder\\batch.xml" || return
    run_batch "$(program_named "$program")" "$BatchTail"
    expect_status "$StandinExit"
    expect_worked_outputs "$case_dir/$folder" batch0001.Xml batch0002.Xml
    read_short_folder "${look_alike%%/*}"
    expect_form_program_run "$(setup_command_line "$short_folder\\batch.Txt")" \
        "$short_folder\\batch0001.Xml" "$short_folder\\batch0002.Xml"
    local base=${look_alike%.xml}
    expect_missing "$base.Txt"
    expect_missing "${base}0001.Xml"
}
# A fullwidth quotation mark that became a plain one would end the first
# argument at "b.xml": b.xml in the case folder is the look-alike there.
add_rows names- case_folder_outside \
    'look-alike-folder|formsplit|Gergő|Gergo/batch.xml' \
    'look-alike-folder-console|twin|Gergő|Gergo/batch.xml' \
    'fullwidth-quote-folder|formsplit|b.xml＂ ＂c|b.xml' \
    'fullwidth-quote-folder-console|twin|b.xml＂ ＂c|b.xml'

# A batch whose own name the code page cannot write: the report, and not a
# file written, neither beside it nor beside its look-alike.
case_batch_name_outside() {  # case_batch_name_outside <name>|<formsplit | twin>|<batch>|<look-alike>
    local program batch look_alike base
    IFS='|' read -r _ program batch look_alike <<<"$1"
    set_up_beside_look_alike "$WesternLocale" "$batch" "$look_alike" || return
    if [ "$program" = twin ]; then
        run_batch "$twin" "$BatchTail 2>err.txt"
        expect_report "$NoAnsiForm"
    else
        run_formsplit_with_box Error "$BatchTail"
        expect_error_box "$NoAnsiForm" trace-allowed
    fi
    expect_status 217
    for base in "${batch%.xml}" "${look_alike%.xml}"; do
        expect_missing "$base.Txt"
        expect_missing "${base}0001.Xml"
    done
    expect_no_form_program_run
}
# A fullwidth quotation mark that became a plain one would end the first
# argument at "b.xml".
add_rows names- case_batch_name_outside \
    'batch-name-outside|formsplit|bevallás_ő.xml|bevallás_o.xml' \
    'batch-name-outside-console|twin|bevallás_ő.xml|bevallás_o.xml' \
    'fullwidth-quote-name|formsplit|b.xml＂ ＂a.xml|b.xml' \
    'fullwidth-quote-name-console|twin|b.xml＂ ＂a.xml|b.xml'

# A folder outside the code page in a path past MAX_PATH (260) is shortened
# as well: the batch is named by its full path, and every name formsplit
# opens goes through the \\?\ form. The stand-in cannot look a name past
# MAX_PATH up; the list is read here.
case_folder_outside_past_max_path() {
    local deep named list short_folder
    deep=$(printf 'f%.0s' {1..120})/$(printf 'g%.0s' {1..120})
    named=$(windows_path "$case_dir/$deep")
    set_up_beside_look_alike "$WesternLocale" "$deep/Gergő/batch.xml" "$deep/Gergo/batch.xml" \
        "$named\\Gergő\\batch.xml" || return
    run_formsplit "$BatchTail"
    expect_status "$StandinExit"
    expect_worked_outputs "$case_dir/$deep/Gergő" batch0001.Xml batch0002.Xml
    list=$(sed -n 's/^list file=//p' "$case_dir/record.txt" 2>/dev/null)
    short_folder=${list#"$named"\\}
    short_folder=${short_folder%\\batch.Txt}
    if ! is_short_name "$short_folder"; then
        problem "the list file was given as '$list', not in the folder's short name"
    fi
    cmp -s "$case_dir/$deep/Gergő/batch.Txt" \
        <(printf '%s\r\n' "$named\\$short_folder\\batch0001.Xml" "$named\\$short_folder\\batch0002.Xml") ||
        problem "batch.Txt does not list the form files by the folder's short name"
    expect_missing "$deep/Gergo/batch.Txt"
}
add_case names-folder-outside-past-max-path case_folder_outside_past_max_path

# Under Windows-1250 ő is a letter of the code page: the names are written
# as they stand, in its bytes, in the list and on the form program's
# command line.
case_folder_in_code_page() {
    set_up_beside_look_alike "$CentralLocale" Gergő/batch.xml Gergo/batch.xml 'Gergő\batch.xml' ||
        return
    run_formsplit "$BatchTail"
    expect_status "$StandinExit"
    expect_worked_outputs "$case_dir/Gergő" batch0001.Xml batch0002.Xml
    cmp -s "$case_dir/Gergő/batch.Txt" \
        <(printf 'Gergő\\batch0001.Xml\r\nGergő\\batch0002.Xml\r\n' | iconv -f UTF-8 -t CP1250) ||
        problem "Gergő/batch.Txt does not name the form files in Windows-1250"
    expect_form_program_run "$(setup_command_line 'Gergő\batch.Txt' | iconv -f UTF-8 -t CP1250)" \
        "$(printf 'Gergő\\batch0001.Xml' | iconv -f UTF-8 -t CP1250)" \
        "$(printf 'Gergő\\batch0002.Xml' | iconv -f UTF-8 -t CP1250)"
    expect_missing Gergo/batch.Txt
}
add_case names-folder-in-code-page-1250 case_folder_in_code_page

# A form program installed in a folder that the code page cannot write is
# found and started through the folder's short name, not in the
# look-alike folder beside it.
case_setup_folder_outside() {
    use_locale "$WesternLocale" || return
    install_form_program "$case_dir/Ormu ő/Ormu.Exe"
    install_form_program "$case_dir/Ormu o/Ormu.Exe"
    local case_folder started folder
    case_folder=$(windows_path "$case_dir")
    set_setup_path_in_utf16 "$case_folder\\Ormu ő\\"
    copy_worked_input batch.xml
    run_formsplit batch.xml
    expect_status "$StandinExit"
    started=$(sed -n 's/^command line=//p' "$case_dir/record.txt" 2>/dev/null)
    folder=${started#\""$case_folder"\\}
    folder=${folder%\\Ormu.Exe\"  -i@\"batch.Txt\"}
    if ! is_short_name "$folder" || [ "$folder" = "$started" ]; then
        problem "the form program was started as '$started', not through the folder's short name"
    fi
    expect_form_program_run "$started" batch0001.Xml batch0002.Xml
}
add_case names-setup-folder-outside case_setup_folder_outside
