#!/usr/bin/env python3
"""Tests of the Windows release as a user downloads it:

    tests/release/check.py <source folder> <scratch folder>

Clones the source folder's last commit twice, into two folders of different
names and depths, runs the release command (tools/release.sh) in each, and
checks that both give the same bytes, that SHA256SUMS verifies the ZIP and
the symbols archive, and what the ZIP holds: its entries, their dates, the
two programs (their dates, subsystems, imports, version resources,
manifests and message tables, no debug information, their size), the
read-me and the license;
and that the symbols archive holds the programs as linked, of which the
shipped ones are the stripped twins, and resolves their addresses with
tools/resolve-address.sh.

Then the signed release, in the first clone, with a throwaway authority,
key and timestamp server (tests/release/make-signer.sh, answering on this
machine's loopback address), the key's path and the server's address each
holding a ";": a wrong password makes no release; the right
one, which never stands on osslsigncode's command line, gives programs
whose signatures and timestamps verify against the authority, with the
same code at the same addresses, and the same symbols archive as the
unsigned release. A release
without --sign after it is again the unsigned one, byte for byte.

Prints a line per case and a closing count; exits non-zero on a failure.
"""

import hashlib
import http.server
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

Programs = ["formsplit.exe", "formsplit-console.exe"]
Entries = Programs + ["README.txt", "LICENSE.txt"]
# The subsystem each program is linked for: Windows GUI, Windows console.
Subsystems = {"formsplit.exe": 2, "formsplit-console.exe": 3}
# What a program of the release may import: the system's own DLLs.
SystemDlls = ["ADVAPI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL", "USER32.DLL"]
# The version strings that name the program's own file; all others are the
# same in both programs.
OwnNameStrings = {"InternalName": lambda name: name[:-len(".exe")], "OriginalFilename": lambda name: name}
# Texts the read-me must hold: where the programs go, the registry value,
# the batch-file example and its quoted path, the silent 0 of an unquoted
# path with spaces, the exit statuses, the drop in Explorer, how PowerShell
# and a prompt call each program, what decides whether a box is shown,
# where an unattended run's report is logged and how its source is
# registered, and the report of a disk without room for a file; the parts a
# Windows user with the ZIP alone needs: the reports, names, the first
# start, limits, the download checked against SHA256SUMS and by its
# signature, and what to send to support.
# Compared with the text's words joined by single spaces.
ReadmeTopics = [
    "Put them anywhere",
    "SetupPath under HKEY_CURRENT_USER\\Software\\Ormu6",
    "@echo off",
    'formsplit.exe "%BATCH%"',
    "path with spaces left unquoted",
    "Exit statuses:",
    "217 the batch could not be split",
    "dropping an XML batch onto formsplit.exe",
    "formsplit-console.exe",
    "$LASTEXITCODE",
    "Start-Process -Wait -PassThru",
    "start /wait",
    "The check is of the station, not of the desktop.",
    "Windows Logs > Application: an error of the source formsplit with event ID 217",
    "/v EventMessageFile /t REG_EXPAND_SZ",
    "EXCEPTION : Unknown Run-Time error : 112",
    "When a run fails",
    "Names in any language",
    "Unblock-File",
    "Limits",
    "Checking a download",
    "certutil -hashfile formsplit-",
    "Get-FileHash",
    "SHA256SUMS",
    "Digital Signatures",
    "Get-AuthenticodeSignature",
    "What to send to support",
]
# The read-me serves someone with the ZIP alone: it names nothing of the
# source's tools/ folder, neither the folder nor a file in it.
ToolsFolder = "tools"
# Markdown that must not survive into the plain text.
MarkdownMarks = ["`", "| status", "|---", "## ", "<!--"]
I386 = 0x14C
PE32 = 0x10B
RtMessageTable = 11
RtVersion = 16
RtManifest = 24
# The one message of both programs' message table: the ID of the event that
# an unattended run logs, and its text, the event's text as it stands (%0
# ends it with no line end of its own).
LoggedEventId = 217
LoggedEventMessage = "%1%0"
# What the shipped executable may weigh at most.
ProgramSizeLimit = 400000
DebugSectionPrefix = ".debug"
# A procedure of formsplit's own, and the source file it is defined in, that
# an address inside it must resolve to.
ResolvedProcedure = "SplitInput"
ResolvedSource = "driver/driver.cpp"


class Case:
    passed = 0
    failed = 0

    def __init__(self, name):
        self.name = name
        self.problems = []

    def problem(self, text):
        self.problems.append(text)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        if self.problems:
            print(f"FAIL {self.name}: {'; '.join(self.problems)}")
            Case.failed += 1
        else:
            print(f"PASS {self.name}")
            Case.passed += 1


def git(*arguments):
    return subprocess.run(["git", *arguments], check=True, capture_output=True, text=True).stdout.strip()


def clone(source, commit, folder):
    shutil.rmtree(folder, ignore_errors=True)
    git("clone", "-q", "--no-checkout", source, folder)
    git("-C", folder, "checkout", "-q", "--detach", commit)


def release(folder, *arguments, environment=None):
    """The release command run in a clone, dated by the commit as on a
    user's machine; its completed process."""
    environment = {name: value for name, value in (environment or os.environ).items()
                   if name != "SOURCE_DATE_EPOCH"}
    return subprocess.run([os.path.join(folder, "tools", "release.sh"), *arguments], stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, env=environment)


def release_in_clone(source, commit, folder):
    """The release command run in a fresh clone; its build folder."""
    clone(source, commit, folder)
    made = release(folder)
    if made.returncode != 0:
        sys.exit(f"release: tools/release.sh failed in {folder}: {made.stderr}")
    return os.path.join(folder, "out", "win-release")


def read(path):
    with open(path, "rb") as file:
        return file.read()


def project_version(source):
    with open(os.path.join(source, "CMakeLists.txt"), encoding="utf-8") as lists:
        return re.search(r"project\(formsplit VERSION (\S+)", lists.read()).group(1)


def resource_directory_dates(image, rsrc_start, offset=0):
    """The date field of every directory in the resource tree."""
    date, named, numbered = struct.unpack_from("<4xI4xHH", image, rsrc_start + offset)
    dates = [date]
    for entry in range(named + numbered):
        target = struct.unpack_from("<I", image, rsrc_start + offset + 16 + 8 * entry + 4)[0]
        if target & 0x80000000:
            dates += resource_directory_dates(image, rsrc_start, target & 0x7FFFFFFF)
    return dates


def sections(image):
    """The PE section table: name, virtual address, virtual size and the
    raw bytes of each section. A name longer than eight bytes stands in the
    COFF string table, after the symbols ("/4" is its offset there)."""
    header = struct.unpack_from("<I", image, 0x3C)[0]
    count, symbols, symbol_count, optional_size = struct.unpack_from("<2xH4xIIH", image, header + 4)
    strings = symbols + 18 * symbol_count
    table = header + 24 + optional_size
    result = []
    for index in range(count):
        name, virtual_size, address, raw_size, raw_start = struct.unpack_from("<8sIIII", image,
                                                                             table + 40 * index)
        name = name.rstrip(b"\0").decode("ascii", "replace")
        if name.startswith("/") and symbols != 0:
            at = strings + int(name[1:])
            name = image[at:image.index(b"\0", at)].decode("ascii", "replace")
        result.append((name, address, virtual_size, image[raw_start:raw_start + raw_size]))
    return result


def pe_header(image):
    """The offset of the PE signature and of the optional header."""
    header = struct.unpack_from("<I", image, 0x3C)[0]
    return header, header + 24


def at_address(image, address):
    """The bytes of the section that holds an address, from the address on."""
    for _, start, _, data in sections(image):
        if start <= address < start + len(data):
            return data[address - start:]
    return b""


def imports(image):
    """The DLLs a program imports, in capitals: each import descriptor's
    name, up to the empty descriptor that ends them."""
    _, optional = pe_header(image)
    directories = optional + (96 if struct.unpack_from("<H", image, optional)[0] == PE32 else 112)
    table = struct.unpack_from("<I", image, directories + 8)[0]
    names = []
    while True:
        descriptor = struct.unpack_from("<5I", at_address(image, table + 20 * len(names)))
        if not any(descriptor):
            return names
        name = at_address(image, descriptor[3])
        names.append(name[:name.index(b"\0")].decode("ascii").upper())


def resource_leaves(image):
    """{(type, name, language): data} of the resources, by their ids."""
    start = next((address for name, address, *_ in sections(image) if name == ".rsrc"), None)
    leaves = {}
    if start is None:
        return leaves
    tree = at_address(image, start)

    def walk(offset, path):
        named, numbered = struct.unpack_from("<HH", tree, offset + 12)
        for entry in range(named + numbered):
            key, target = struct.unpack_from("<II", tree, offset + 16 + 8 * entry)
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, path + (key,))
            else:
                address, size = struct.unpack_from("<II", tree, target)
                leaves[path + (key,)] = at_address(image, address)[:size]
    walk(0, ())
    return leaves


def resource(image, kind):
    """The data of the first resource of a type."""
    return next((data for (found, *_), data in sorted(resource_leaves(image).items()) if found == kind), b"")


def align4(offset):
    return (offset + 3) & ~3


def version_values(data, offset=0, path=""):
    """A version resource as {path of keys: value}: its nodes (VS_VERSIONINFO,
    StringFileInfo, each table and string, VarFileInfo) are a length, a
    value length, a type (1: text, counted in characters), a key in UTF-16,
    the value and the child nodes, each on a 4-byte boundary."""
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    key_end = offset + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = path + "/" + data[offset + 6:key_end].decode("utf-16-le")
    value_start = align4(key_end + 2)
    value = data[value_start:value_start + value_length * (2 if kind == 1 else 1)]
    values = {key: value.decode("utf-16-le").rstrip("\0") if kind == 1 else value.hex()}
    child = align4(value_start + len(value))
    while child < offset + length:
        values.update(version_values(data, child, key))
        child = align4(child + struct.unpack_from("<H", data, child)[0])
    return values


def check_program(case, image, name):
    """A 32-bit program for its subsystem, importing the system's DLLs only,
    with no date in its header or its resources."""
    header, optional = pe_header(image)
    machine, section_count, date = struct.unpack_from("<4sHHI", image, header)[1:]
    if machine != I386 or struct.unpack_from("<H", image, optional)[0] != PE32:
        case.problem(f"machine {machine:#x}, not a 32-bit x86 PE32")
    if date != 0:
        case.problem(f"link time {time.ctime(date)} in the header")
    subsystem = struct.unpack_from("<H", image, optional + 68)[0]
    if subsystem != Subsystems[name]:
        case.problem(f"subsystem {subsystem}, expected {Subsystems[name]}")
    found = sorted(imports(image))
    if found != SystemDlls:
        case.problem(f"imports {found}, expected {SystemDlls}")
    table = optional + struct.unpack_from("<H", image, header + 20)[0]
    for index in range(section_count):
        section_name, raw_start = struct.unpack_from("<8s12xI", image, table + 40 * index)
        if section_name.rstrip(b"\0") == b".rsrc":
            if any(resource_directory_dates(image, raw_start)):
                case.problem("a date in the resource directories")
            return
    case.problem("no resources")


def check_text(case, name, text):
    if b"\n" in text.replace(b"\r\n", b""):
        case.problem(f"{name} has a line end other than CR LF")
    if not text.isascii():
        case.problem(f"{name} is not plain ASCII")


def check_package(label, build, source, version, shipped):
    """What the release in build/package holds, its programs as they were
    shipped from build/<shipped>: the checksums, each program, the symbols
    archive and the addresses it resolves. The cases are named with label."""
    package = os.path.join(build, "package")
    zip_name = f"formsplit-{version}-win32.zip"
    symbols_name = f"formsplit-{version}-win32-symbols.zip"

    with Case(f"checksum{label}") as case:
        expected = "".join(f"{hashlib.sha256(read(os.path.join(package, name))).hexdigest()}  {name}\n"
                           for name in [zip_name, symbols_name]).encode()
        if read(os.path.join(package, "SHA256SUMS")) != expected:
            case.problem(f"SHA256SUMS does not read {expected!r}")
        verified = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=package, capture_output=True, text=True)
        if verified.returncode != 0:
            case.problem(f"sha256sum -c fails: {verified.stdout}{verified.stderr}")

    with zipfile.ZipFile(os.path.join(package, zip_name)) as archive:
        contents = {info.filename: archive.read(info) for info in archive.infolist()}
    with zipfile.ZipFile(os.path.join(package, symbols_name)) as symbols_archive:
        names = [info.filename for info in symbols_archive.infolist()]
        linked = {name: symbols_archive.read(name) for name in names}

    for name in Programs:
        with Case(f"zip-program {name}{label}") as case:
            image = contents.get(name, b"")
            if image != read(os.path.join(build, shipped, name)):
                case.problem(f"{name} is not the one the build made for the release")
            check_program(case, image, name)
            debug = [section for section, *_ in sections(image)
                     if section.startswith(DebugSectionPrefix) or section.startswith("/")]
            if debug:
                case.problem(f"debug sections {debug}")
            if len(image) > ProgramSizeLimit:
                case.problem(f"{len(image)} bytes, more than {ProgramSizeLimit}")

    with Case(f"symbols-archive{label}") as case:
        if names != Programs:
            case.problem(f"entries {names}, expected {Programs}")
        for name in Programs:
            program = linked.get(name, b"")
            if program != read(os.path.join(build, "driver", name)):
                case.problem(f"its {name} is not the linked one")
                continue
            # The shipped program is the linked one without debug
            # information: every section it has, the linked one has at the
            # same address with the same bytes, and it lacks no other. A
            # signature lies outside the sections.
            shipped_sections = {section: rest for section, *rest in sections(contents.get(name, b""))}
            kept = {section: rest for section, *rest in sections(program)
                    if not section.startswith(DebugSectionPrefix)}
            if shipped_sections != kept:
                case.problem(f"the shipped {name} is not the linked one stripped: "
                             f"sections {sorted(shipped_sections)} against {sorted(kept)}")
            if not any(section == DebugSectionPrefix + "_info" for section, *_ in sections(program)):
                case.problem(f"its {name} has no debug information")

    for name in Programs:
        with Case(f"resolve-address {name}{label}") as case:
            # An address inside the procedure, found by its symbol, as a
            # report would give it; the outermost procedure at it is the one
            # that holds it, after those inlined there.
            symbols = subprocess.run(["i686-w64-mingw32-nm", "-C", os.path.join(build, "driver", name)],
                                     check=True, capture_output=True, text=True).stdout
            starts = [line.split()[0] for line in symbols.splitlines()
                      if f" {ResolvedProcedure}(" in line and "[clone" not in line]
            address = f"0x{int(starts[0], 16) + 1:08X}" if starts else "0x00000000"
            resolved = subprocess.run([os.path.join(source, "tools", "resolve-address.sh"), "--symbols",
                                       os.path.join(package, symbols_name), "--program", name, address],
                                      capture_output=True, text=True)
            lines = resolved.stdout.splitlines()
            if resolved.returncode != 0 or len(lines) < 2 or not lines[-2].startswith(ResolvedProcedure + "(") \
                    or not re.fullmatch(rf"(\./)?{re.escape(ResolvedSource)}:\d+", lines[-1]):
                case.problem(f"{address} resolves to {resolved.stdout!r} {resolved.stderr!r}, "
                             f"expected {ResolvedProcedure} in {ResolvedSource}")
    return contents


def check_twin_resources(contents):
    """The console twin carries formsplit.exe's version resource, but for
    the strings that name its own file, and its manifest."""
    with Case("twin-version-and-manifest") as case:
        versions = {name: version_values(resource(contents.get(name, b""), RtVersion)) for name in Programs}
        for name, values in versions.items():
            for string, own in OwnNameStrings.items():
                found = [value for key, value in values.items() if key.endswith("/" + string)]
                if found != [own(name)]:
                    case.problem(f"{name}'s {string} is {found}, expected {own(name)!r}")
        common = [{key: value for key, value in values.items() if key.rsplit("/", 1)[-1] not in OwnNameStrings}
                  for values in versions.values()]
        if not common[0] or common[0] != common[1]:
            case.problem(f"the version resources differ: {common[0]} against {common[1]}")
        manifests = [resource(contents.get(name, b""), RtManifest) for name in Programs]
        if not manifests[0] or manifests[0] != manifests[1]:
            case.problem("the manifests differ")


def message_table(data):
    """A message table as {message ID: text}: a count of blocks, then per
    block its lowest and highest ID and the offset of its entries; each
    entry is a length (itself included), flags (1: UTF-16 text) and the
    text, padded with zeros."""
    messages = {}
    count = struct.unpack_from("<I", data)[0]
    for block in range(count):
        low, high, offset = struct.unpack_from("<III", data, 4 + 12 * block)
        for number in range(low, high + 1):
            length, flags = struct.unpack_from("<HH", data, offset)
            text = data[offset + 4:offset + length]
            messages[number] = text.decode("utf-16-le" if flags & 1 else "ascii").rstrip("\0")
            offset += length
    return messages


def check_message_tables(contents):
    """Both programs carry the same message table, whose one message shows
    the text of the event they log as it stands."""
    with Case("message-table") as case:
        tables = [resource(contents.get(name, b""), RtMessageTable) for name in Programs]
        if not tables[0] or tables[0] != tables[1]:
            case.problem("the programs' message tables are missing or differ")
        else:
            messages = {number: text.rstrip("\r\n") for number, text in message_table(tables[0]).items()}
            if messages != {LoggedEventId: LoggedEventMessage}:
                case.problem(f"messages {messages}, expected {{{LoggedEventId}: {LoggedEventMessage!r}}}")


def check_release_texts(package, source, version):
    """The ZIP's entries and their dates, the read-me and the license."""
    with zipfile.ZipFile(os.path.join(package, f"formsplit-{version}-win32.zip")) as archive:
        contents = {info.filename: archive.read(info) for info in archive.infolist()}
        with Case("zip-entries") as case:
            date = time.gmtime(int(git("-C", source, "log", "-1", "--format=%ct")))[:6]
            names = [info.filename for info in archive.infolist()]
            if names != Entries:
                case.problem(f"entries {names}, expected {Entries}")
            for info in archive.infolist():
                if info.date_time != (date[0], date[1], date[2], date[3], date[4], date[5] // 2 * 2):
                    case.problem(f"{info.filename} dated {info.date_time}, not the commit's {date}")
                if info.extra or info.create_system != 0 or info.external_attr >> 16 != 0:
                    case.problem(f"{info.filename} carries owner, permissions or extra dates")

    with Case("zip-readme") as case:
        readme = contents.get("README.txt", b"")
        check_text(case, "README.txt", readme)
        text = readme.decode("ascii", "replace")
        if not text.startswith(f"formsplit {version}\r\n"):
            case.problem(f"README.txt does not start with the name and version {version}")
        words = " ".join(text.split())
        case.problems += [f"README.txt lacks {topic!r}" for topic in ReadmeTopics if topic not in words]
        case.problems += [f"README.txt holds Markdown {mark!r}" for mark in MarkdownMarks if mark in text]
        tools = [ToolsFolder + "/", ToolsFolder + "\\"] + sorted(os.listdir(os.path.join(source, ToolsFolder)))
        case.problems += [f"README.txt names {name!r}, which the ZIP does not hold" for name in tools if name in text]

    with Case("zip-license") as case:
        license_text = contents.get("LICENSE.txt", b"")
        check_text(case, "LICENSE.txt", license_text)
        if license_text != read(os.path.join(source, "LICENSE")).replace(b"\n", b"\r\n"):
            case.problem("LICENSE.txt is not LICENSE")


def check_same_bytes(name, builds, products):
    with Case(name) as case:
        for product in products:
            first, second = (os.path.join(build, product) for build in builds)
            if not (os.path.isfile(first) and os.path.isfile(second)):
                case.problem(f"{product} was not made")
            elif read(first) != read(second):
                case.problem(f"{product} differs")


# The throwaway key's password: spaces and a shell's special characters, so
# that a careless quoting shows.
SigningPassword = "a throwaway password; $HOME 'quoted' \"too\""

# The folder of the throwaway key, and the path on the timestamp server:
# both hold a ";" (the folder a space too), which a careless build or
# script splits.
SigningFolderPrefix = "formsplit signing; "
TimestampPathWithSemicolon = "stamp;1"

# What "osslsigncode verify" says of a signature that verifies against the
# authority, with a timestamp that verifies too.
VerifiedLines = ["Signature verification: ok", "Timestamp Server Signature verification: ok"]

# Stands in front of osslsigncode on the PATH and records each command line
# it is given, its arguments on one line.
OsslsigncodeRecorder = """#!/bin/sh
printf '%s\\n' "$*" >>"{log}"
exec "{real}" "$@"
"""


class TimestampServer:
    """An RFC 3161 timestamp server on this machine's loopback address for
    as long as the with-block lasts: "openssl ts -reply" answers each
    request with the throwaway timestamp authority of make-signer.sh."""

    def __init__(self, signing):
        config = os.path.join(signing, "timestamp.cnf")

        class Answer(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                request = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                answered = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", "/dev/stdin",
                                           "-out", "/dev/stdout"], input=request, capture_output=True)
                reply = answered.stdout if answered.returncode == 0 else b""
                self.send_response(200 if reply else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *arguments):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Answer)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"

    def __enter__(self):
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exception):
        self.server.shutdown()
        self.server.server_close()


def check_signed_release(source, folder, unsigned, version):
    """The signed release in the clone folder, the unsigned build beside it
    to hold it against; at the end the clone is left unsigned again."""
    build = os.path.join(folder, "out", "win-release")
    package = os.path.join(build, "package")
    # The key and the timestamp server's address hold a ";" and a space: the
    # build passes both whole (a CMake list would cut them at the ";").
    with tempfile.TemporaryDirectory(prefix=SigningFolderPrefix) as signing:
        subprocess.run([os.path.join(source, "tests", "release", "make-signer.sh"), signing, SigningPassword],
                       check=True)
        key = os.path.join(signing, "signer.pfx")
        authority = os.path.join(signing, "authority.crt")
        log = os.path.join(signing, "osslsigncode.log")
        recorder = os.path.join(signing, "bin", "osslsigncode")
        os.makedirs(os.path.dirname(recorder))
        with open(recorder, "w", encoding="utf-8") as script:
            script.write(OsslsigncodeRecorder.format(log=log, real=shutil.which("osslsigncode")))
        os.chmod(recorder, 0o755)
        environment = dict(os.environ, PATH=os.path.dirname(recorder) + os.pathsep + os.environ["PATH"])

        with Case("signed-release-wrong-password") as case:
            refused = release(folder, "--sign", key, environment=dict(environment, FORMSPLIT_SIGN_PASSWORD="wrong"))
            if refused.returncode == 0:
                case.problem("the release was made")
            left = sorted(os.listdir(package)) if os.path.isdir(package) else []
            if left:
                case.problem(f"the package folder holds {left}")

        with TimestampServer(signing) as timestamps:
            signed = release(folder, "--sign", key, "--timestamp", timestamps.url + TimestampPathWithSemicolon,
                             environment=dict(environment, FORMSPLIT_SIGN_PASSWORD=SigningPassword))
        with Case("signed-release") as case:
            if signed.returncode != 0:
                case.problem(f"tools/release.sh --sign failed: {signed.stderr}")
            for name in Programs:
                verified = subprocess.run(["osslsigncode", "verify", "-CAfile", authority, "-TSA-CAfile", authority,
                                           "-in", os.path.join(build, "signed", name)], capture_output=True, text=True)
                if verified.returncode != 0 or any(line not in verified.stdout.splitlines() for line in VerifiedLines):
                    case.problem(f"{name} does not verify, timestamped: {verified.stdout[-400:]}{verified.stderr[-300:]}")
            symbols_name = os.path.join("package", f"formsplit-{version}-win32-symbols.zip")
            if read(os.path.join(build, symbols_name)) != read(os.path.join(unsigned, symbols_name)):
                case.problem("the symbols archive is not the unsigned release's")
            with open(log, encoding="utf-8") as recorded:
                calls = recorded.read().splitlines()
            unsigned_programs = [name for name in Programs
                                 if not any(os.path.join(build, "release", name) in call for call in calls)]
            if unsigned_programs or any(SigningPassword in call for call in calls):
                case.problem(f"osslsigncode was called as {calls}: not for {unsigned_programs}, or with the password")
        if signed.returncode == 0:
            check_package(" signed", build, source, version, "signed")

    again = release(folder)
    if again.returncode != 0:
        print(f"release: tools/release.sh without --sign failed: {again.stderr}")
    check_same_bytes("unsigned-release-after-signed", [build, unsigned], release_products(version))


def release_products(version):
    """What a release build makes, as paths in its build folder."""
    return ([os.path.join(folder, name) for folder in ("driver", "release") for name in Programs] +
            [os.path.join("package", name) for name in (f"formsplit-{version}-win32.zip",
                                                        f"formsplit-{version}-win32-symbols.zip", "SHA256SUMS")])


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check.py <source folder> <scratch folder>")
    source, scratch = (os.path.abspath(path) for path in sys.argv[1:])
    commit = git("-C", source, "rev-parse", "HEAD")
    print(f"release: checking commit {commit}")
    folders = [os.path.join(scratch, "first"), os.path.join(scratch, "second-clone", "deeper")]
    builds = [release_in_clone(source, commit, folder) for folder in folders]
    version = project_version(source)

    check_same_bytes("same-bytes-from-two-clones", builds, release_products(version))
    contents = check_package("", builds[0], source, version, "release")
    check_twin_resources(contents)
    check_message_tables(contents)
    check_release_texts(os.path.join(builds[0], "package"), source, version)
    check_signed_release(source, folders[0], builds[1], version)

    print(f"release: {Case.passed} passed, {Case.failed} failed")
    sys.exit(1 if Case.failed else 0)


if __name__ == "__main__":
    main()
