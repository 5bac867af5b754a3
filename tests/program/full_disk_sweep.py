#!/usr/bin/env python3
"""Splits one batch on a tmpfs of every size of a range and checks what each
run that the full disk ended left: the list is whole lines naming form files
1 to M in order, every form file there is named, each but the last holds its
form whole and the last holds the start of it. Prints a line a size, with the
moment at which the disk filled; exits 1 if any size breaks the rule.

  full_disk_sweep.py <formsplit> [options]

The moments: "content" (the last form file holds part of its form),
"header" (part of the header only), "between forms" (every form file is
whole: the disk filled as a name went to the list, and the form file made
for it was removed), "creation" (the system's error 112 as a form file was
made, on a tmpfs without inodes left). tests/program/hostile_test.cpp picks
one size a moment from such a sweep. Needs root, to mount; the batch lives
in /dev/shm and is removed at the end.
"""
import argparse
import os
import subprocess
import sys
import tempfile

CRLF = b"\r\n"
Root = b"<nyomtatvanyok>"
Footer = b"</nyomtatvanyok>"


def kibibytes(text):
    return int(text.lower().rstrip("k"))


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("formsplit")
    parser.add_argument("--name", default="a-batch-with-a-rather-long-name",
                        help="the batch's name without .xml; it sets the list's line length")
    parser.add_argument("--forms", type=int, default=700)
    parser.add_argument("--fields", type=int, default=1, help="field lines a form")
    parser.add_argument("--header-bytes", type=int, default=0,
                        help="a comment line of this size before the root tag")
    parser.add_argument("--from", dest="first", type=kibibytes, default=64, metavar="KIB")
    parser.add_argument("--to", dest="last", type=kibibytes, default=1300, metavar="KIB")
    parser.add_argument("--step", type=kibibytes, default=4, metavar="KIB")
    parser.add_argument("--inodes", type=int, default=0,
                        help="mount with this many inodes instead of a size range")
    return parser.parse_args()


def batch(args):
    """The batch, and what each form file must hold."""
    header = Root + CRLF
    if args.header_bytes:
        header = b"<!--" + b"h" * (args.header_bytes - 7) + b"-->" + CRLF + header
    forms = []
    for n in range(1, args.forms + 1):
        fields = b"".join(b"<field id='%d'>form %d</field>" % (j, n) + CRLF
                          for j in range(args.fields))
        forms.append(b"<nyomtatvany>" + CRLF + fields + b"</nyomtatvany>" + CRLF)
    return header + b"".join(forms), [header + form + Footer + CRLF for form in forms]


def judge(folder, args, expected, report):
    """The moment the disk filled, or a line that says what is wrong."""
    name = args.name
    entries = set(os.listdir(folder)) - {name + ".xml"}
    made = 0
    while "%s%04d.Xml" % (name, made + 1) in entries:
        made += 1
    names = ["%s%04d.Xml" % (name, n) for n in range(1, made + 1)]
    if entries != set(names) | {name + ".Txt"}:
        return "FAIL files not named or out of order: " + " ".join(sorted(entries - set(names)))
    with open(os.path.join(folder, name + ".Txt"), "rb") as listed:
        if listed.read() != b"".join(n.encode() + CRLF for n in names):
            return "FAIL the list is not the names of form files 1 to %d" % made
    contents = []
    for n, file_name in enumerate(names):
        with open(os.path.join(folder, file_name), "rb") as form:
            contents.append(form.read())
        if n + 1 < made and contents[-1] != expected[n]:
            return "FAIL form file %d is not whole" % (n + 1)
    if report.endswith(b"error : 112"):
        return "creation"
    if not contents or contents[-1] == expected[made - 1]:
        return "between forms"
    if not expected[made - 1].startswith(contents[-1]):
        return "FAIL the last form file holds no start of its form"
    return "header" if len(contents[-1]) < args.header_bytes else "content"


def run(args, mount, options, input_path, expected):
    subprocess.run(["mount", "-t", "tmpfs", "-o", options, "formsplit-sweep", mount], check=True)
    try:
        os.symlink(input_path, os.path.join(mount, args.name + ".xml"))
        result = subprocess.run([os.path.abspath(args.formsplit), args.name + ".xml"], cwd=mount,
                                capture_output=True,
                                env={"FORMSPLIT_REGISTRY": "/nonexistent/registry.reg"})
        report = (result.stderr.split(CRLF) + [b""])[1]
        if result.returncode != 217:
            return "ended with %d, not on a full disk" % result.returncode, True
        verdict = judge(mount, args, expected, report)
        return "%s: %s" % (report.decode("latin-1"), verdict), not verdict.startswith("FAIL")
    finally:
        subprocess.run(["umount", mount], check=True)


def main():
    args = arguments()
    if os.geteuid() != 0:
        print("SKIP: mounting a tmpfs needs root")
        return 0
    text, expected = batch(args)
    options = (["nr_inodes=%d" % args.inodes] if args.inodes else
               ["size=%dk" % k for k in range(args.first, args.last + 1, args.step)])
    failures = 0
    with tempfile.TemporaryDirectory(dir="/dev/shm", prefix="formsplit-sweep-") as work:
        input_path = os.path.join(work, args.name + ".xml")
        with open(input_path, "wb") as out:
            out.write(text)
        mount = os.path.join(work, "small")
        os.mkdir(mount)
        for option in options:
            line, sound = run(args, mount, option, input_path, expected)
            print(option, line)
            failures += not sound
    print("%d sizes, %d broke the rule" % (len(options), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
