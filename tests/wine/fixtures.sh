# shellcheck shell=bash source-path=SCRIPTDIR
# What the Wine suite's cases set up and compare with: the registry value
# that locates the form program, the stand-in in its place, the batches
# (the worked example, batches of numbered forms) and the texts that the
# product must give. Each topic file sources this file, which brings the
# harness.

# shellcheck source=harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

# --- Registry and form program ----------------------------------------------

OrmuKey='HKCU\Software\Ormu6'

set_setup_path() {  # set_setup_path <registry type> <data>
    wine_run reg add "$OrmuKey" /v SetupPath /t "$1" /d "$2" /f >/dev/null ||
        problem "reg add $1 $2 failed"
}

delete_ormu_key() {
    wine_run reg delete "$OrmuKey" /f >/dev/null 2>&1
}

# The characters' UTF-16LE bytes in hexadecimal, as regset takes them.
utf16_hex() {
    printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 -v | tr -d ' \n'
}

# Stores a REG_SZ of these characters, without the terminating zero.
set_setup_path_unterminated() {
    wine_run "$(helper regset)" 'Software\Ormu6' SetupPath 1 "$(utf16_hex "$1")" ||
        problem "regset failed"
}

# Stores a REG_SZ of these characters as the system holds it, whatever the
# code page of the programs that store and read it.
set_setup_path_in_utf16() {
    wine_run "$(helper regset)" 'Software\Ormu6' SetupPath 1 "$(utf16_hex "$1")0000" ||
        problem "regset failed"
}

# Puts the stand-in where the form program is looked for.
install_form_program() {
    mkdir -p "$(dirname "$1")"
    cp "$standin" "$1"
}

# A setup folder in the case folder with the form program, named by
# SetupPath; the folder as the registry holds it goes to setup_path.
install_setup() {
    install_form_program "$case_dir/setup/Ormu.Exe"
    setup_path="$(windows_path "$case_dir/setup")\\"
    set_setup_path REG_SZ "$setup_path"
}

# The command line that formsplit starts the form program of install_setup
# with, for a list file of that name.
setup_command_line() {  # setup_command_line <list file as formsplit names it>
    printf '"%sOrmu.Exe"  -i@"%s"' "$setup_path" "$1"
}

# --- The system's code page ---------------------------------------------------

# Runs the case's programs in a Linux locale, whose character set is also
# Wine's ANSI code page: ru_RU 1251, en_US 1252, hu_HU 1250. The locale's
# files are made once in the build folder.
use_locale() {  # use_locale <locale, such as en_US.UTF-8>
    local locales=$build/wine-locales
    if [ ! -d "$locales/$1" ]; then
        mkdir -p "$locales"
        localedef -i "${1%%.*}" -f UTF-8 "$locales/$1" >&2 ||
            { rm -rf "${locales:?}/$1"; problem "cannot make the locale $1"; return 1; }
    fi
    case_env+=("LOCPATH=$locales" "LC_ALL=$1")
}

# --- Batches -----------------------------------------------------------------

# The worked example: batch.xml, and the two form files and the list that
# it splits into.
worked=$source_dir/tests/fixtures/worked
WorkedOutputs=(batch0001.Xml batch0002.Xml batch.Txt)

copy_worked_input() {  # copy_worked_input <path in the case folder>
    mkdir -p "$(dirname "$case_dir/$1")"
    cp "$worked/batch.xml" "$case_dir/$1"
}

# The worked example's outputs in the folder are the ones it must split
# into: all of them, or the files named.
expect_worked_outputs() {  # expect_worked_outputs <folder> [<file>...]
    local folder=$1 file
    shift
    [ $# -gt 0 ] || set -- "${WorkedOutputs[@]}"
    for file; do
        expect_same_file "$folder/$file" "$worked/$file"
    done
}

# The files written have the attributes of FILE_ATTRIBUTE_NORMAL as the
# system stores a new file: FILE_ATTRIBUTE_ARCHIVE alone, 20. The names are
# the worked example's outputs after the folder given ('' for the case
# folder).
expect_written_attributes() {  # expect_written_attributes <Windows folder with its \ | ''>
    local actual expected='' names=() file
    for file in "${WorkedOutputs[@]}"; do
        names+=("$1$file")
        expected+="$1$file 20"$'\n'
    done
    actual=$(cd "$case_dir" && wine_run "$(helper fileprobe)" attributes "${names[@]}" | tr -d '\r')
    [ "$actual" = "${expected%$'\n'}" ] ||
        problem "the files written have the attributes '${actual//$'\n'/ | }', expected '${expected//$'\n'/ | }'"
}

# Batches of numbered forms and the check of what a run left of them.
forms_tool=$source_dir/tests/wine/forms.py

make_forms_batch() {  # make_forms_batch <lines | one-line> <batch> <forms.py's numbers>...
    python3 "$forms_tool" "$@"
}

# What the run left in a folder, as forms.py check takes it.
expect_left() {  # expect_left <folder> <shape> <forms> <left> <named as> [<other entry>...]
    local found
    found=$(python3 "$forms_tool" check "$@") || problem "${found//$'\n'/; }"
}

# --- What the product says ---------------------------------------------------

# The usage lines and the spaces that fill each up on the right.
UsageLines=(
    'A program a paraméterben megadott xml fájlt feldarabolja|0'
    'nyomtatványonként külön fájlokra, és csoportos importtal|0'
    'átadja az Ormu 2006 program részére.|20'
    'Amennyiben nem található az Ormu 2006-os program|7'
    '2-es hibakóddal (errorlevel) tér vissza. Egyéb esetben|1'
    'a DOS által visszaadott kódot adja.|20'
)

usage_text() {
    local entry text=
    for entry in "${UsageLines[@]}"; do
        [ -n "$text" ] && text+=$'\n\r'
        text+=${entry%|*}$(printf '%*s' "${entry##*|}" '')
    done
    printf '%s' "$text"
}

# Milliseconds that unattended.exe gives formsplit, within RunLimit: a box
# that nobody can answer keeps it waiting past them, and it is then ended
# with 1460.
UnattendedLimit=15000

# The tail, for run_batch after unattended.exe, that runs formsplit with
# this tail of its own as a service or a scheduled task does: on a window
# station that nobody sees, standard error to err.txt.
unattended_formsplit() {  # unattended_formsplit <formsplit's tail>
    printf '%s "%s" %s 2>err.txt' "$UnattendedLimit" "$(windows_path "$formsplit")" "$1"
}
