# shellcheck shell=bash source-path=SCRIPTDIR/..
# Failures that the system reports while a batch is split: files held open
# by another process, a folder where a form file goes, a missing folder, a
# full disk whose list is still whole lines naming every form file left,
# names that the system rejects.
# shellcheck source=fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../fixtures.sh"

# Each case runs unattended on a batch of FailureForms forms a line each:
# no box, its report on standard error alone, which the batch file sends to
# err.txt (unattended_formsplit). Each ends with 217 and this second line of
# the report, starts no form program, and leaves what forms.py check takes
# as the last field, and nothing else but the case's own files. The list
# names each form file under the folder the tail names the batch in.
# Fields, split at ';' since a name below holds '|':
#   the case;
#   what is done first: "hold F", the file F is held open without sharing
#     by holdfile.exe while formsplit runs; "folder F", a folder F stands
#     where a form file goes; "small-disk D S", the folder D is a file
#     system of size S, which the forms fill; "-", nothing;
#   where the batch is put, "-" for nowhere;
#   the command-line tail;
#   the report's second line;
#   what is left.
# A full disk leaves every form file that exists, the last one cut short,
# and a list of whole lines that names them all in order: the forms written
# can be imported or cleared away. A disk of 64 pages fills in a form's
# content (each small form file takes a page). In the folder of the second
# full disk the list's lines are of 48 bytes, and the 86th crosses the
# list's first page as the disk fills: the disk takes the line's first bytes
# only. What it took is cut off, and the form file made for the name is
# removed; the forms made before are all whole. (352k is where the kernel's
# tmpfs fills so with this batch on it; tests/program/full_disk_sweep.py
# finds such sizes for the Linux build.) The names with * ? < > | are
# quoted, so that the batch file hands them on.
FailureForms=100
ListLineFolder=a-disk-that-fills-in-a-list-line
FailureCases=(
    'input-held-open;hold batch.xml;batch.xml;batch.xml;EINOUTERROR : Access denied;none'
    'list-file-held-open;hold batch.Txt;batch.xml;batch.xml;EINOUTERROR : Access denied;0'
    'form-file-held-open;hold batch0002.Xml;batch.xml;batch.xml;EINOUTERROR : Access denied;1'
    'form-file-is-a-folder;folder batch0002.Xml;batch.xml;batch.xml;EINOUTERROR : Access denied;1'
    'folder-missing;-;-;missing\batch.xml;EINOUTERROR : Invalid filename;none'
    'disk-full;small-disk full 256k;full/batch.xml;full\batch.xml;EINOUTERROR : Disk Full;filled'
    "disk-full-in-a-list-line;small-disk $ListLineFolder 352k;$ListLineFolder/batch.xml;$ListLineFolder\\batch.xml;EINOUTERROR : Disk Full;filled-between-forms"
    'name-with-asterisk;-;-;"a*b.xml";EXCEPTION : Unknown Run-Time error : 123;none'
    'name-with-question-mark;-;-;"a?b.xml";EXCEPTION : Unknown Run-Time error : 123;none'
    'name-with-less-than;-;-;"a<b.xml";EXCEPTION : Unknown Run-Time error : 123;none'
    'name-with-greater-than;-;-;"a>b.xml";EXCEPTION : Unknown Run-Time error : 123;none'
    'name-with-bar;-;-;"a|b.xml";EXCEPTION : Unknown Run-Time error : 123;none'
)

# A file system of the size on the folder, unmounted at the case's end.
mount_small_disk() {  # mount_small_disk <folder> <size>
    local refusal
    mkdir "$1"
    refusal=$(mount -t tmpfs -o "size=$2" formsplit-small "$1" 2>&1) ||
        skip_case "this host does not let a tmpfs be mounted (${refusal:-not root})"
    at_case_end umount "$1"
}

case_failure() {  # case_failure <row>
    local name setup input tail second_line left
    IFS=';' read -r name setup input tail second_line left <<<"$1"
    local target=${setup#* } folder=$case_dir others=(run.bat status.txt err.txt)
    case $setup in
        'folder '*) mkdir "$case_dir/$target"; others+=("$target") ;;
        'hold '*) others+=("$target") ;;
        'small-disk '*)
            local size=${target#* }
            target=${target% *}
            folder=$case_dir/$target others=()
            mount_small_disk "$folder" "$size" ;;
    esac
    if [ "$input" != - ]; then
        make_forms_batch lines "$case_dir/$input" "$FailureForms"
        others+=("${input##*/}")
    fi
    if [[ $setup == 'hold '* ]]; then
        run_batch "$(helper holdfile)" "$target \"$(windows_path "$(helper unattended)")\" $(unattended_formsplit "$tail")"
    else
        run_batch "$(helper unattended)" "$(unattended_formsplit "$tail")"
    fi
    expect_report "$second_line"
    expect_status 217
    expect_no_form_program_run
    expect_left "$folder" lines "$FailureForms" "$left" "${tail%batch.xml}" "${others[@]}"
}
add_rows '' case_failure "${FailureCases[@]}"

# The removal of the empty form file whose name a full disk kept out of the
# list, as the fatal end makes it: by its short name, and past MAX_PATH by
# its long form. The file is gone, and the removal says so: a removal that
# says otherwise leaves the name for the fatal end's write-out, which on a
# disk that has room again would list a file that is not there.
RemovalFolder=$(printf 'r%.0s' {1..150})/$(printf 's%.0s' {1..150})
RemovalCases=(
    'removal-of-an-unlisted-form-file|short'
    'removal-of-an-unlisted-form-file-past-max-path|long'
)

case_removal() {  # case_removal <row>
    local folder=$case_dir
    if [ "${1#*|}" = long ]; then
        folder=$case_dir/$RemovalFolder
        mkdir -p "$folder"
    fi
    run_batch "$(helper provoke)" "remove-empty \"$(windows_path "$folder")\\batch0001.Xml\""
    expect_status 0
    if [ -e "$folder/batch0001.Xml" ]; then
        problem "batch0001.Xml is still there"
    fi
}
add_rows '' case_removal "${RemovalCases[@]}"
