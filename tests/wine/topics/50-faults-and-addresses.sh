# shellcheck shell=bash source-path=SCRIPTDIR/..
# Faults that the run-time must report, and the address that a report
# gives: where it lies, and the procedure it resolves to.
# shellcheck source=fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../fixtures.sh"

# Faults provoked by the test program on the product's run-time services:
# the fault, the second line of its report. Each must write out the line
# still in the buffer of the file it had open, and end with 217 after one
# box (a second box, which nobody answers, would hold the program until the
# time-out). The closing-... faults come on a thread of the close pool, in
# a CloseHandle wrapped as an antivirus hooks it, while the main thread goes
# on handing it files: in the close, with the pool's lock held, a stack
# overflow in the close, and in the close and again inside the report.
FaultCases=(
    'access-violation|EACCESSVIOLATION : Access violation'
    'stack-overflow|EXCEPTION : Unknown Run-Time error : 202'
    'stack-overflow-deep|EXCEPTION : Unknown Run-Time error : 202'
    'out-of-memory|EOUTOFMEMORY : Out of memory'
    'closing-access-violation|EACCESSVIOLATION : Access violation'
    'closing-lock-held|EACCESSVIOLATION : Access violation'
    'closing-stack-overflow|EXCEPTION : Unknown Run-Time error : 202'
    'closing-fault-twice|EACCESSVIOLATION : Access violation'
)
UnflushedLine='written before the fault'

case_fault() {  # case_fault <row>
    local fault=${1%%|*} second_line=${1#*|} written
    run_batch_with_box Error "$(helper provoke)" "$fault open.txt \"$UnflushedLine\""
    expect_error_box "$second_line" trace-allowed
    expect_status 217
    read_text written "$case_dir/open.txt"
    if [ "$written" != "$UnflushedLine"$'\r\n' ]; then
        problem "open.txt holds '$(printf %q "$written")', expected the line written before the fault"
    fi
}
add_rows '' case_fault "${FaultCases[@]}"

# The address a report gives is the faulting instruction's place in the
# executable as linked at formsplit's own image base, whatever base the
# program was linked or loaded at, so that it can be looked up in the
# program's map: an access violation's lies in the function that faults.
ReportImageBase=0x00400000

# The start and end of a function in the test program, by its map.
function_range() {  # function_range <program> <function>
    local tools=i686-w64-mingw32
    [ "$arch" = win64 ] && tools=x86_64-w64-mingw32
    "$tools-nm" -n "$1" | awk -v name="$2" '
        found { print "0x" start, "0x" $1; exit }
        $2 == "T" && $3 ~ name { start = $1; found = 1 }'
}

case_fault_address() {
    local provoke address base start end
    provoke=$(helper provoke)
    run_batch_with_box Error "$provoke" "access-violation open.txt x"
    address=$(box_report_address)
    base=0x$({ i686-w64-mingw32-objdump -p "$provoke" || x86_64-w64-mingw32-objdump -p "$provoke"; } 2>/dev/null |
        sed -n 's/^ImageBase[[:space:]]*//p' | head -n 1)
    read -r start end < <(function_range "$provoke" AccessViolation)
    if [ -z "$address" ] || [ -z "$start" ] ||
        ((address < ReportImageBase + start - base || address >= ReportImageBase + end - base)); then
        problem "the access violation is reported at '$address', expected between $start and $end of the program linked at $base, taken to $ReportImageBase"
    fi
}
add_case fault-address case_fault_address

# Reports whose address, resolved by tools/resolve-address.sh with the
# symbols of the formsplit.exe under test, must name the procedure that
# failed: the case, the report's second line, that procedure, and the step
# that sets up the case folder for batch.xml.
ReportAddressCases=(
    'missing-input|EINOUTERROR : File not found|SplitInput|:'
    'list-file-is-a-folder|EINOUTERROR : Access denied|SplitInput|arrange_folder_named batch.Txt'
    'form-file-is-a-folder|EINOUTERROR : Access denied|StartFormFile|arrange_folder_named batch0001.Xml'
    'header-over-its-limit|EINOUTERROR : Invalid input|AddHeaderLine|arrange_header_over_its_limit'
    'setup-path-dword|EREGISTRYEXCEPTION : Invalid registry data type: "SetupPath"|ReadSetupPath|arrange_dword_setup_path'
)

arrange_folder_named() {
    copy_worked_input batch.xml
    mkdir -p "$case_dir/$1"
}

# 1025 lines of 1 KiB before the first tag: past the header's 1 MiB.
arrange_header_over_its_limit() {
    {
        local line
        line=$(printf '%*s' 1024 '' | tr ' ' h)
        for _ in $(seq 1025); do printf '%s\r\n' "$line"; done
        printf '<nyomtatvanyok>\r\n<nyomtatvany>\r\n</nyomtatvany>\r\n</nyomtatvanyok>\r\n'
    } >"$case_dir/batch.xml"
}

arrange_dword_setup_path() {
    copy_worked_input batch.xml
    set_setup_path REG_DWORD 5
}

# The symbols of the formsplit.exe under test: the release's symbols archive
# beside the ZIP it was taken from, or else the executable itself, linked
# with its debug information.
report_symbols() {
    if [ "$formsplit" = "$build/driver/formsplit.exe" ]; then
        printf '%s' "$formsplit"
    else
        printf '%s' "${release_zip%.zip}-symbols.zip"
    fi
}

# The innermost procedure at an address that is formsplit's own and not the
# I/O check inlined in it: resolve-address.sh gives a procedure line and a
# place line for each, innermost first.
failed_procedure() {
    local name
    while IFS= read -r name && IFS= read -r _; do
        name=${name%%(*}
        name=${name%%\[*}
        case "$name" in
            IoCheck | std::* | __gnu_cxx::*) ;;
            *) printf '%s' "$name"; return ;;
        esac
    done
}

case_report_address() {  # case_report_address <row>
    local name report procedure arrange address resolved actual
    IFS='|' read -r name report procedure arrange <<<"$1"
    $arrange
    run_formsplit_with_box Error batch.xml
    expect_error_box "$report" trace-allowed
    expect_status 217
    address=$(box_report_address)
    resolved=$("$source_dir/tools/resolve-address.sh" --symbols "$(report_symbols)" "$address" 2>&1)
    actual=$(failed_procedure <<<"$resolved")
    if [ "$actual" != "$procedure" ]; then
        problem "$address resolves to '${actual:-nothing of ours}', expected $procedure: ${resolved//$'\n'/ | }"
    fi
}
add_rows report-address- case_report_address "${ReportAddressCases[@]}"
