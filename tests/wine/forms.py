#!/usr/bin/env python3
"""Batches of numbered forms for the Wine suite, and the check of what a
run left: each form file against the text it must hold, and the list file.

  forms.py lines <batch> <forms>
      A batch of that many small forms, a line per tag.
  forms.py one-line <batch> <bytes> <form bytes>
      A batch on one line of forms of about <form bytes> each, at least
      <bytes> in all; prints the number of forms.
  forms.py check <folder> <shape> <forms> <left> <named as> [<other entry>...]
      What a run on the batch <folder>/batch.xml of that shape and number of
      forms left in the folder; prints a line per problem, exits 1 if any.
      <named as> is the folder part of the batch's name on the command line
      ("" for none): the list names each form file under it.

<left> says what the run must have left:
  none     no list file and no form file;
  N        the list names the first N form files, in order, and each holds
           its form whole (0: the list is there and empty);
  all      as N, for every form;
  filled   the run stopped on a full disk: form files 1 to M exist, the list
           names them all, in order, each but the last holds its form whole
           and the last holds the start of its form; M is at least 2 (a form
           was written whole) and less than the number of forms.
  filled-between-forms
           as filled, and the last form file holds its form whole too: the
           disk filled as the next name went to the list, and the form file
           made for it is gone.
The folder must hold nothing else but the other entries named.

Form n's text depends on n alone, so that a form file in the wrong place or
with a neighbour's text shows. Bytes 0xE1 ... are Windows-1250 letters,
passed through as they stand.
"""
import mmap
import os
import sys

Declaration = b"<?xml version='1.0'?>"
Root = b"<nyomtatvanyok xmlns='urn:forms'>"
Footer = b"</nyomtatvanyok>"
FormStart = b"<nyomtatvany>"
FormEnd = b"</nyomtatvany>"
CRLF = b"\r\n"
Field = "<field id='F{}'>\xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p</field>"


def number_field(n):
    return b"<field id='N'>%d</field>" % n


def filler(form_bytes):
    """Fields that bring a one-line form to about form_bytes."""
    fields, size = [], 0
    while size < form_bytes:
        fields.append(Field.format(len(fields)))
        size += len(fields[-1])
    return "".join(fields).encode("latin-1")


# --- Batches of a tag a line -------------------------------------------------

def lines_batch(forms):
    parts = [Declaration, CRLF, Root, CRLF, b"  <ormu>", CRLF, b"    <version>1.0</version>",
             CRLF, b"  </ormu>", CRLF]
    for n in range(1, forms + 1):
        parts += [b"  ", FormStart, CRLF, b"    ", number_field(n), CRLF, b"  ", FormEnd, CRLF]
    parts += [Footer, CRLF]
    return b"".join(parts)


def lines_form_file(n):
    """The header lines, the form's lines as they stood, the footer."""
    return b"".join([Declaration, CRLF, Root, CRLF, b"  ", FormStart, CRLF, b"    ",
                     number_field(n), CRLF, b"  ", FormEnd, CRLF, Footer, CRLF])


# --- Batches on one line -----------------------------------------------------

def write_one_line_batch(path, size, form_bytes):
    fill = filler(form_bytes)
    forms = size // len(FormStart + number_field(1) + fill + FormEnd) + 1
    with open(path, "wb") as batch:
        batch.write(Declaration + Root + b"<ormu><v>1.0</v></ormu>")
        for n in range(1, forms + 1):
            batch.write(FormStart + number_field(n) + fill + FormEnd)
        batch.write(Footer + CRLF)
    return forms


def one_line_form_file(n, fill):
    """On one line, each tag's stretch ends a line of the form file: the
    header line (declaration and root), the opening tag, the form's text with
    its closing tag, the footer."""
    return b"".join([Declaration, Root, CRLF, FormStart, CRLF, number_field(n), fill, FormEnd,
                     CRLF, Footer, CRLF])


# --- The check ---------------------------------------------------------------

def form_name(n):
    return "batch%04d.Xml" % n


def form_file_predictor(folder, shape):
    """The text that form file n must hold, as a function of n."""
    if shape == "lines":
        return lines_form_file
    # The filler is read back from the batch's first form rather than passed
    # around: its size is whatever the batch was made with.
    first = FormStart + number_field(1)
    with open(os.path.join(folder, "batch.xml"), "rb") as batch:
        with mmap.mmap(batch.fileno(), 0, access=mmap.ACCESS_READ) as text:
            start = text.find(first) + len(first)
            fill = text[start:text.find(FormEnd, start)]
    return lambda n: one_line_form_file(n, fill)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def check(folder, shape, forms, left, named_as, others):
    problems = []
    entries = set(os.listdir(folder))
    if left == "none":
        made = []
    else:
        made = ["batch.Txt"]
        if left.startswith("filled"):
            count = 0
            while form_name(count + 1) in entries:
                count += 1
            if not 2 <= count < forms:
                problems.append("%d form files, expected the disk to fill after the first and "
                                "before the last of %d" % (count, forms))
        else:
            count = forms if left == "all" else int(left)
        names = [form_name(n) for n in range(1, count + 1)]
        made += names
        if "batch.Txt" in entries:
            listed = read(os.path.join(folder, "batch.Txt")).split(CRLF)
            expected = [(named_as + name).encode("latin-1") for name in names] + [b""]
            if listed != expected:
                problems.append("batch.Txt names %s, expected %s" %
                                (shown(listed[:-1]), shown(expected[:-1])))
        expected_form_file = form_file_predictor(folder, shape)
        for n in range(1, count + 1):
            path = os.path.join(folder, form_name(n))
            if not os.path.isfile(path):
                continue
            text, expected = read(path), expected_form_file(n)
            last_filled = left == "filled" and n == count
            if text != expected and not (last_filled and expected.startswith(text)):
                problems.append("%s does not hold form %d%s" %
                                (form_name(n), n, " or its start" if last_filled else ""))
    wanted = set(made) | set(others)
    if wanted - entries:
        problems.append("missing: %s" % shown(sorted(wanted - entries)))
    if entries - wanted:
        problems.append("created: %s" % shown(sorted(entries - wanted)))
    return problems


def shown(names):
    """Names, the first few and the last, for a problem line."""
    names = [name if isinstance(name, str) else name.decode("latin-1") for name in names]
    if len(names) > 6:
        names = names[:3] + ["..."] + names[-2:]
    return "'%s'" % " ".join(names)


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "lines" and len(argv) == 4:
        with open(argv[2], "wb") as batch:
            batch.write(lines_batch(int(argv[3])))
        return 0
    if command == "one-line" and len(argv) == 5:
        print(write_one_line_batch(argv[2], int(argv[3]), int(argv[4])))
        return 0
    if command == "check" and len(argv) >= 7:
        problems = check(argv[2], argv[3], int(argv[4]), argv[5], argv[6], argv[7:])
        for problem in problems:
            print(problem)
        return 1 if problems else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
