#!/usr/bin/env python3
"""The batches of the cross-build differential, and the comparison of what
the two builds left behind.

    differential.py make <folder>                       one folder a case, each with batch.xml
    differential.py compare <linux folder> <windows folder>...

`make` writes the fuzzer's corpus, batches built around the 64 KiB load
boundary and the 1 MiB header limit, and seeded random batches; the same
seed gives the same bytes on every run. `compare` reads, in every case
folder of each Windows side (all of the Linux side's cases or a sample),
and in the Linux side's folder of the same case, the files the run wrote,
status.txt (the exit status) and err.txt (standard error), and prints a
line for each case that differs, naming the side, and a closing count. Exit status 0 when every case agrees.
"""
import os
import random
import sys

SEED = 1250
RANDOM_BATCHES = 240
LOAD = 65536  # the program reads its input in loads of this size
HEADER_LIMIT = 1048576  # the most header text a run accepts
RUN_FILES = {"batch.xml", "status.txt", "err.txt"}  # what the harness puts in a case folder

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "fuzz", "corpus")

# Pieces of the random text: the six tags in several letter cases and in
# pieces, the root tag with attributes, every kind of line end, blanks,
# 0x1A, NUL, Windows-1250 letters and plain fields.
PIECES = [
    b"<nyomtatvanyok", b"<NyomTatvanyok a='1'>", b"</nyomtatvanyok>", b"</NYOMTATVANYOK",
    b"<ormu>", b"</Ormu>", b"<nyomtatvany>", b"<NYOMTATVANY>", b"</nyomtatvany>",
    b"</nyomtatvanY>", b"<nyomtatv", b"</ORM", b"<", b"</", b">", b"\r\n", b"\r\n", b"\r",
    b"\n", b"\n\r", b"\r\r\n", b" ", b"\t", b"\x1a", b"<field id='A1'>1234</field>",
    b"text", b"\xe1rv\xedzt\xfbr\xf5 t\xfck\xf6rf\xfar\xf3g\xe9p", b"\x00",
]
LINE_ENDS = [b"\r\n", b"\n", b"\r"]
FIELD_BYTES = bytes(range(0x20, 0x7F)).replace(b"<", b"") + bytes(range(0x80, 0x100)) + b"\x00"


def field(rng):
    """One field line's text: printable ASCII, Windows-1250 high bytes, NUL."""
    value = bytes(rng.choice(FIELD_BYTES) for _ in range(rng.randint(0, 60)))
    return b"<field id='F%d'>" % rng.randint(0, 999) + value + b"</field>"


def line_end(rng, mixed):
    return rng.choice(LINE_ENDS) if mixed else b"\r\n"


def structured(rng):
    """A batch as an exporting program writes it, with random flaws: mixed
    line ends, 0x1A at line starts, text outside forms, forms left open,
    elements on one line."""
    mixed = rng.random() < 0.5
    one_line = rng.random() < 0.15
    flaws = rng.random() < 0.3

    def end():
        return b"" if one_line else line_end(rng, mixed)

    out = bytearray()
    if rng.random() < 0.8:
        out += b"<?xml version='1.0' encoding='windows-1250'?>" + end()
    out += rng.choice([b"<nyomtatvanyok>", b"<nyomtatvanyok xmlns='urn:forms'>",
                       b"<NYOMTATVANYOK", b"<nyomtatvanyok" + end() + b" v='2'>"]) + end()
    if rng.random() < 0.7:
        out += b"<ormu>" + end() + field(rng) + end() + b"</ormu>" + end()
    for _ in range(rng.randint(0, 12)):
        if flaws and rng.random() < 0.1:
            out += b"stray text" + end()
        if rng.random() < 0.1:
            out += b"\x1a"
        out += rng.choice([b"<nyomtatvany>", b"<NyomTatvany>"]) + end()
        for _ in range(rng.randint(0, 30)):
            if rng.random() < 0.05:
                out += b"\x1a"
            out += field(rng) + end()
        if not (flaws and rng.random() < 0.15):
            out += b"</nyomtatvany>" + end()
    if rng.random() < 0.9:
        out += b"</nyomtatvanyok>" + end()
    if rng.random() < 0.2:
        out += b"<!-- after the root -->" + end()
    return bytes(out)


def soup(rng):
    """Text of random pieces, tags in fragments and every kind of line end."""
    return b"".join(rng.choice(PIECES) for _ in range(rng.randint(1, 80)))


def padded_to(prefix, offset, filler_end=b"\r\n"):
    """`prefix`, then field lines so that the next byte lands at `offset`."""
    out = bytearray(prefix)
    while offset - len(out) > 300:
        out += b"<field>" + b"x" * 200 + b"</field>" + filler_end
    gap = offset - len(out) - len(filler_end)
    if gap < 0:
        raise ValueError("offset too close to the prefix")
    out += b"y" * gap + filler_end
    return out


FORM_HEAD = b"<?xml version='1.0'?>\r\n<nyomtatvanyok>\r\n<nyomtatvany>\r\n"


def boundary_cases():
    """Tags, line ends and 0x1A that straddle or touch the end of the first
    load."""
    cases = {}
    for tag in (b"</nyomtatvany>", b"<nyomtatvany>", b"</nyomtatvanyok>", b"<ormu>"):
        name = tag.strip(b"</>").decode()
        for back in (0, 1, 5, len(tag) - 1, len(tag)):
            text = padded_to(FORM_HEAD, LOAD - back) + tag + b"\r\n<nyomtatvany>\r\nlast\r\n"
            closing = b"</nyomtatvany>\r\n</nyomtatvanyok>\r\n"
            cases["load-%s-%d-before" % (name, back)] = bytes(text + closing)
    # A line end whose last byte is one before, at or after the load's end
    # (a CR LF split across the loads among them), then 0x1A at a line start.
    for ending, label in ((b"\r\n", "crlf"), (b"\n", "lf"), (b"\r", "cr")):
        for after in (-1, 0, 1, 2):
            text = padded_to(FORM_HEAD, LOAD + after, ending)
            cases["load-%s-ends-%+d" % (label, after)] = bytes(
                text + b"\x1anext" + ending + b"</nyomtatvany>" + ending)
    # One form over several loads, on one line.
    rng = random.Random(SEED + 1)
    body = b"".join(field(rng) for _ in range(6000))
    cases["load-one-line-many-loads"] = FORM_HEAD.replace(b"\r\n", b"") + body + b"</nyomtatvany>"
    return cases


def header_cases():
    """Headers of about 1 MiB: just under the limit, at it, and one byte over."""
    cases = {}
    root = b"<nyomtatvanyok>"
    line = b"<!--" + b"h" * 1017 + b"-->"  # 1024 bytes of text
    form = b"\r\n<nyomtatvany>\r\n<f>1</f>\r\n</nyomtatvany>\r\n</nyomtatvanyok>\r\n"
    for label, extra in (("under", -100), ("at", 0), ("over", 1)):
        text_bytes = HEADER_LIMIT + extra - len(root)
        lines = [line] * (text_bytes // len(line))
        rest = text_bytes - len(line) * len(lines)
        if rest:
            lines.append(b"r" * rest)
        cases["header-%s-limit" % label] = b"\r\n".join(lines) + b"\r\n" + root + form
    return cases


def corpus_cases():
    cases = {}
    for name in sorted(os.listdir(CORPUS)):
        with open(os.path.join(CORPUS, name), "rb") as f:
            cases["corpus-" + os.path.splitext(name)[0]] = f.read()
    return cases


def random_cases():
    rng = random.Random(SEED)
    cases = {}
    for i in range(RANDOM_BATCHES):
        make = structured if i % 3 else soup
        cases["random-%03d-%s" % (i, make.__name__)] = make(rng)
    return cases


def make(folder):
    cases = {}
    for part in (corpus_cases(), boundary_cases(), header_cases(), random_cases()):
        cases.update(part)
    for number, (name, text) in enumerate(sorted(cases.items()), 1):
        case = os.path.join(folder, "%03d-%s" % (number, name))
        os.makedirs(case)
        with open(os.path.join(case, "batch.xml"), "wb") as f:
            f.write(text)
    print("differential: %d batches" % len(cases))


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def report_line(stderr):
    """The report's second line ("KIND : Message"), or "" without a report."""
    lines = (stderr or b"").replace(b"\r\n", b"\n").split(b"\n")
    return lines[1].decode("latin-1") if len(lines) > 1 else ""


def differences(linux, windows):
    """What differs between the Linux side's folder of a case and a Windows
    side's; each side named by its folder's parent."""
    sides = [(os.path.basename(os.path.dirname(folder)), folder) for folder in (linux, windows)]
    outputs = [sorted(set(os.listdir(folder)) - RUN_FILES) for _, folder in sides]
    status = [(read(os.path.join(folder, "status.txt")) or b"none").strip().decode() for _, folder in sides]
    reports = [report_line(read(os.path.join(folder, "err.txt"))) for _, folder in sides]
    (a_side, _), (b_side, _) = sides
    problems = []
    if outputs[0] != outputs[1]:
        problems.append("files: %s %s, %s %s" % (a_side, outputs[0], b_side, outputs[1]))
    for name in sorted(set(outputs[0]) & set(outputs[1])):
        a, b = read(os.path.join(linux, name)), read(os.path.join(windows, name))
        if a != b:
            problems.append("%s differs (%d and %d bytes)" % (name, len(a or b""), len(b or b"")))
    if status[0] != status[1]:
        problems.append("status: %s %s, %s %s" % (a_side, status[0], b_side, status[1]))
    if reports[0] != reports[1]:
        problems.append("report: %s %r, %s %r" % (a_side, reports[0], b_side, reports[1]))
    return problems


def compare(linux_root, windows_roots):
    passed = failed = 0
    for windows_root in windows_roots:
        side = os.path.basename(windows_root)
        for case in sorted(os.listdir(windows_root)):
            problems = differences(os.path.join(linux_root, case), os.path.join(windows_root, case))
            if problems:
                failed += 1
                print("FAIL %s %s: %s" % (side, case, "; ".join(problems)))
            else:
                passed += 1
    print("differential: %d passed, %d failed" % (passed, failed))
    return failed == 0


def main(argv):
    if len(argv) == 3 and argv[1] == "make":
        make(argv[2])
        return 0
    if len(argv) >= 4 and argv[1] == "compare":
        return 0 if compare(argv[2], argv[3:]) else 1
    print("usage: differential.py make <folder> | compare <linux folder> <windows folder>...",
          file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
