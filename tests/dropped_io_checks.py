#!/usr/bin/env python3
"""Proves that a forgotten I/O check does not build.

Usage: dropped_io_checks.py <build folder>

Every `IoCheck(file.Operation(...))` of the splitter and the driver is
taken out in turn, leaving `file.Operation(...)`, and the file so changed
is compiled as the build compiles it (its command from the build's
compile_commands.json, with warnings as errors). Each such mutant must fail
on the outcome it leaves unchecked (dropped, or used as the answer it
carries); the file as it stands must compile with the same command, so
that a failure is the mutant's own. Prints a line per check
taken out and a closing count; exits non-zero when a mutant builds.
"""

import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

FOLDERS = ["splitter", "driver"]
CHECK = "IoCheck("
# What the compiler names when it refuses an outcome that is not checked:
# dropped, or used as the answer it carries.
OUTCOMES = ("'IoOutcome'", "'IoAnswer'")


def call_end(text, open_at):
    """The index just past the parenthesis that closes the one at open_at."""
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return i + 1
    raise ValueError("unbalanced parentheses")


def checks(text):
    """Each check's span and the operation it wraps."""
    for found in re.finditer(r"\bIoCheck\(", text):
        end = call_end(text, found.end() - 1)
        yield found.start(), end, text[found.end():end - 1]


def compiles(command, source, text, scratch):
    """The compiler's verdict on `text` put in the place of `source`."""
    changed = os.path.join(scratch, os.path.basename(source))
    with open(changed, "w") as out:
        out.write(text)
    words = [changed if word == source else word for word in command]
    # The object is not wanted: the syntax and its warnings decide.
    if "-o" in words:
        at = words.index("-o")
        del words[at:at + 2]
    words.append("-fsyntax-only")
    # The C locale: the compiler's quotes in its messages are plain then.
    done = subprocess.run(words, capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"))
    return done.returncode == 0, done.stderr


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = {os.path.realpath(e["file"]): shlex.split(e["command"]) for e in json.load(f)}
    failures = 0
    mutants = 0
    refused = 0
    with tempfile.TemporaryDirectory() as scratch:
        for folder in FOLDERS:
            for name in sorted(os.listdir(os.path.join(top, folder))):
                source = os.path.realpath(os.path.join(top, folder, name))
                if source not in commands:
                    continue
                command = commands[source]
                text = open(source).read()
                built, errors = compiles(command, source, text, scratch)
                if not built:
                    print(f"FAIL {folder}/{name} does not build as it stands:\n{errors}")
                    failures += 1
                    continue
                for start, end, operation in checks(text):
                    mutants += 1
                    line = text.count("\n", 0, start) + 1
                    built, errors = compiles(command, source, text[:start] + operation + text[end:],
                                             scratch)
                    if built or not any(outcome in errors for outcome in OUTCOMES):
                        failures += 1
                        print(f"FAIL {folder}/{name}:{line}: {operation} builds without its check")
                    else:
                        refused += 1
                        print(f"PASS {folder}/{name}:{line}: {operation} needs its check")
    print(f"dropped I/O checks: {refused} of {mutants} refused by the build")
    sys.exit(1 if failures or mutants == 0 else 0)


if __name__ == "__main__":
    main()
