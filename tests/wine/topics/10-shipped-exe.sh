# shellcheck shell=bash source-path=SCRIPTDIR/..
# The executable that ships: the one in the release ZIP, its version
# resource, manifest and message table as Windows reads them, and its form
# (a 32-bit GUI program that needs only the system's own DLLs).
# shellcheck source=fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../fixtures.sh"

is_32_bit_program() {
    i686-w64-mingw32-objdump -f "$1" 2>/dev/null | grep -q 'file format pei-i386'
}

# Where the build that runs is the 32-bit product, its release ZIP exists
# and holds the formsplit.exe and formsplit-console.exe that the build made
# for the release, and those are the programs under test.
case_release_program() {
    is_32_bit_program "$build/driver/formsplit.exe" ||
        skip_case "the build that runs ($runs) packs no release ZIP"
    if [ -z "$release_zip" ]; then
        problem "no release ZIP in $build/package: build the target \"release\" first"
    elif [ "$formsplit" = "$build/driver/formsplit.exe" ]; then
        problem "formsplit.exe could not be taken from $release_zip"
    elif ! cmp -s "$formsplit" "$build/release/formsplit.exe" ||
        ! cmp -s "$twin" "$build/release/formsplit-console.exe"; then
        problem "the ZIP's programs are not the ones this build made for the release"
    fi
}
add_case release-zip-program case_release_program

# The version resource as Windows reads it: the numbers and strings that the
# Properties dialog shows.
case_version_resource() {
    local version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    local actual expected
    actual=$(wine_run "$(helper resourcereader)" "$(windows_path "$formsplit")" | tr -d '\r' |
        sed '/^ActivationContext=/,$d')
    expected=$(printf '%s\n' \
        "FixedFileVersion=$version.0" \
        "FixedProductVersion=$version.0" \
        "FileDescription=Splits a batch of forms for a group import" \
        "FileVersion=$version" \
        "InternalName=formsplit" \
        "LegalCopyright=Copyright (c) 2026 formsplit authors" \
        "OriginalFilename=formsplit.exe" \
        "ProductName=formsplit" \
        "ProductVersion=$version")
    if [ -z "$version" ] || [ "$actual" != "$expected" ]; then
        problem "version resource reads '${actual//$'\n'/ | }', expected '${expected//$'\n'/ | }'"
    fi
}
add_case version-resource case_version_resource

# The message table of both programs, as the event log's viewer reads it
# where an administrator has registered the source "formsplit" with the
# program as its message file: the message of the events the programs log
# (ID 217) shows the event's text as it stands, with nothing added.
case_message_table() {
    local program shown insert='EINOUTERROR : File not found 100% C:\Data\batch.xml'
    for program in "$formsplit" "$twin"; do
        shown=$(wine_run "$(helper resourcereader)" "$(windows_path "$program")" 217 "$insert" | tr -d '\r')
        [ "$shown" = "Message=$insert" ] || problem "$(basename "$program")'s message 217 reads '$shown'"
    done
}
add_case message-table case_message_table

# What the manifest must say, each a text that must appear in it.
ManifestDemands=(
    'requestedExecutionLevel level="asInvoker" uiAccess="false"'
    'supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"'  # Windows 7
    'supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"'  # Windows 8
    'supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"'  # Windows 8.1
    'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"'  # Windows 10 and 11
    '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>'
    '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, System</dpiAwareness>'
    '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>'
    'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'
    'processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"'
)

# The manifest is found where the loader looks, the loader accepts it, and
# it says what it must.
case_manifest() {
    local report manifest demand
    report=$(wine_run "$(helper resourcereader)" "$(windows_path "$formsplit")" | tr -d '\r')
    manifest=${report#*$'\n'Manifest=}
    if [[ $report != *$'\n'ActivationContext=made$'\n'* ]]; then
        problem "the loader refuses the manifest: $(grep '^ActivationContext=' <<<"$report")"
    fi
    if [ "$manifest" = "$report" ]; then
        problem "no manifest found"
    else
        for demand in "${ManifestDemands[@]}"; do
            [[ $manifest == *"$demand"* ]] || problem "the manifest lacks '$demand'"
        done
    fi
}
add_case manifest case_manifest

# The 32-bit product, whichever build runs, needs nothing but the system's
# own DLLs.
case_imports() {
    local imports
    imports=$(i686-w64-mingw32-objdump -p "$product" | sed -n 's/^\tDLL Name: //p' |
        tr '[:lower:]' '[:upper:]' | sort | tr '\n' ' ')
    [ "$imports" = "ADVAPI32.DLL KERNEL32.DLL MSVCRT.DLL USER32.DLL " ] || problem "imports: $imports"
    is_32_bit_program "$product" || problem "not a 32-bit executable"
    i686-w64-mingw32-objdump -p "$product" | grep -q '^Subsystem.*(Windows GUI)' ||
        problem "not a GUI-subsystem program"
}
add_case imports case_imports
