#!/usr/bin/env python3
"""Packs the Windows release: formsplit-<version>-win32.zip, its symbols
archive formsplit-<version>-win32-symbols.zip and SHA256SUMS.

    package_release.py <shipped folder> <linked folder> <source folder> <version> <output folder>

Both folders hold the programs, formsplit.exe and formsplit-console.exe: the
shipped folder as they ship (without debug information, signed or not), the
linked folder as they were linked. The ZIP holds, in this order, the shipped
programs, README.txt (the parts of README.md marked for the Windows user,
as plain text) and LICENSE.txt, both texts with CR LF line ends. The symbols
archive holds the linked programs, with their debug information: the same
code at the same addresses, what tools/resolve-address.sh reads to turn a
report's address into procedure, source file and line. SHA256SUMS, beside
them, holds both archives' checksums in the form that "sha256sum -c" reads.

The same inputs give the same bytes on any machine and in any folder: every
entry carries the date of the last commit (or SOURCE_DATE_EPOCH when set),
and no owner, permissions, access or creation time.
"""

import hashlib
import os
import re
import subprocess
import sys
import textwrap
import time
import zipfile

# The programs of the release, in the order the archives hold them.
Programs = ["formsplit.exe", "formsplit-console.exe"]
# The comments, each on a line of its own, that open and close a part of
# README.md for the Windows user; README.txt is those parts in order.
ReadmePartBegin = "<!-- README.txt: begin -->"
ReadmePartEnd = "<!-- README.txt: end -->"
# Table cells are wrapped to fit a window of 80 columns.
LineWidth = 78
# Code blocks stand out by their indent in plain text.
CodeIndent = "    "


def release_time(source):
    """Seconds since 1970 that every entry is dated with."""
    if "SOURCE_DATE_EPOCH" in os.environ:
        return int(os.environ["SOURCE_DATE_EPOCH"])
    try:
        stamp = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"],
                               check=True, capture_output=True, text=True).stdout
        return int(stamp)
    except (OSError, subprocess.CalledProcessError, ValueError):
        sys.exit("package_release: the entries are dated with the last commit: "
                 "build from a git clone or set SOURCE_DATE_EPOCH")


def plain_inline(text):
    """Markdown's inline marks dropped: `code` reads as code."""
    return text.replace("`", "")


def table_lines(rows):
    """A table as plain text: two columns side by side, wider tables as a
    block a row. A cell may hold a "|" written as "\\|"."""
    cells = [[plain_inline(cell.strip()).replace("\\|", "|")
              for cell in re.split(r"(?<!\\)\|", row.strip().strip("|"))]
             for row in rows if not re.fullmatch(r"[\s|:-]+", row)]
    if len(cells[0]) == 2:
        return two_column_lines(cells)
    return row_block_lines(cells)


def two_column_lines(cells):
    """The first column, then the second wrapped beside it."""
    width = max(len(first) for first, _ in cells)
    lines = []
    for first, second in cells:
        wrapped = textwrap.wrap(second, LineWidth - width - 4) or [""]
        lines.append("  " + first.ljust(width) + "  " + wrapped[0])
        lines.extend(" " * (width + 4) + rest for rest in wrapped[1:])
    return lines


# The further cells of a row stand below its first, indented this far.
RowBlockIndent = "      "


def row_block_lines(cells):
    """Below the headings, each row as its first cell on a line of its own,
    then each further cell led by its column's heading and wrapped, indented
    below it; an empty line after each row. Three columns side by side
    would leave each too narrow in 80 columns."""
    headings, rows = cells[0], cells[1:]
    lines = []
    for row in rows:
        lines.extend(textwrap.wrap(row[0], LineWidth, initial_indent="  ", subsequent_indent="    "))
        for heading, cell in zip(headings[1:], row[1:]):
            lines.extend(textwrap.wrap(f"{heading}: {cell}", LineWidth, initial_indent=RowBlockIndent,
                                       subsequent_indent=RowBlockIndent + "  "))
        lines.append("")
    return lines[:-1]


def plain_text(markdown_lines):
    """Markdown as plain text: headings underlined, code indented, tables
    laid out as table_lines says."""
    lines = []
    table = []
    in_code = False
    for line in markdown_lines + [""]:
        if line.startswith("|") and not in_code:
            table.append(line)
            continue
        if table:
            lines.extend(table_lines(table))
            table = []
        if line.startswith("```"):
            in_code = not in_code
        elif in_code:
            lines.append(CodeIndent + line if line else "")
        elif line.startswith("#"):
            heading = plain_inline(line.lstrip("#").strip())
            underline = "=" if line.startswith("# ") else "-"
            lines.extend([heading, underline * len(heading)])
        else:
            lines.append(plain_inline(line))
    while lines and lines[-1] == "":
        lines.pop()
    return lines


def marked_parts(lines):
    """The lines of every part between ReadmePartBegin and ReadmePartEnd, in
    order, an empty line before each. A mark out of place stops the
    release: a part left open would ship the rest of the file."""
    parts = []
    start = None
    for number, line in enumerate(lines, 1):
        mark = line.strip()
        if mark not in (ReadmePartBegin, ReadmePartEnd):
            continue
        if (mark == ReadmePartBegin) != (start is None):
            sys.exit(f"package_release: README.md line {number}: {mark} out of place")
        if mark == ReadmePartBegin:
            start = number
        else:
            parts += [""] + lines[start:number - 1]
            start = None
    if start is not None or not parts:
        sys.exit(f"package_release: README.md has no part closed by {ReadmePartEnd}")
    return parts


def readme_text(markdown, version):
    """The title and version, then the parts of README.md marked for the
    Windows user."""
    return plain_text(["# formsplit " + version] + marked_parts(markdown.splitlines()))


def crlf(lines):
    return "".join(line + "\r\n" for line in lines).encode("ascii")


# The MS-DOS attributes of every entry, as Windows writes them: "archive";
# no Unix owner or permissions.
ArchiveAttribute = 0x20


def entry(name, date):
    """A ZIP entry as Windows writes it: a date and the archive attribute."""
    info = zipfile.ZipInfo(name, date_time=time.gmtime(date)[:6])
    info.create_system = 0
    info.external_attr = ArchiveAttribute
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def write_archive(path, entries, date):
    """A ZIP of (name, bytes) entries, replacing the file only once whole."""
    with zipfile.ZipFile(path + ".part", "w") as archive:
        for entry_name, data in entries:
            archive.writestr(entry(entry_name, date), data, compresslevel=9)
    os.replace(path + ".part", path)


def checksum_line(path):
    """The line of SHA256SUMS for a file, named without its folder."""
    with open(path, "rb") as packed:
        digest = hashlib.sha256(packed.read()).hexdigest()
    return f"{digest}  {os.path.basename(path)}\n"


def read(path):
    with open(path, "rb") as file:
        return file.read()


def main():
    if len(sys.argv) != 6:
        sys.exit("usage: package_release.py <shipped folder> <linked folder> <source folder> "
                 "<version> <output folder>")
    shipped, linked, source, version, output = sys.argv[1:]
    with open(os.path.join(source, "README.md"), encoding="utf-8") as readme:
        readme_bytes = crlf(readme_text(readme.read(), version))
    with open(os.path.join(source, "LICENSE"), encoding="utf-8") as license_file:
        license_bytes = crlf(license_file.read().splitlines())
    date = release_time(source)

    os.makedirs(output, exist_ok=True)
    release = os.path.join(output, f"formsplit-{version}-win32.zip")
    write_archive(release, [(name, read(os.path.join(shipped, name))) for name in Programs] +
                  [("README.txt", readme_bytes), ("LICENSE.txt", license_bytes)], date)
    symbols_archive = os.path.join(output, f"formsplit-{version}-win32-symbols.zip")
    write_archive(symbols_archive, [(name, read(os.path.join(linked, name))) for name in Programs], date)
    with open(os.path.join(output, "SHA256SUMS"), "w", encoding="ascii", newline="\n") as sums:
        sums.write(checksum_line(release) + checksum_line(symbols_archive))


if __name__ == "__main__":
    main()
