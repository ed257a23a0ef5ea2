#!/usr/bin/env python3
"""Checks that the translations are complete and fit the program's texts.

    tscheck.py LUPDATE INCLUDE_DIR TS_FILE... -- SOURCE...

Each .ts is copied and brought up to date with the sources by lupdate, as a
developer would, so a text added or changed in a window without its
translation fails here rather than showing in English.  In every finished
translation the placeholders (%1, %L2, %n), file patterns (*.jpg), keyboard
accelerators and the blanks at either end, which the code joins texts with,
must match the English text.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# %L1 is %1 written the local way (1.500 for 1500): a translation may choose it.
PLACEHOLDER = re.compile(r"%L?(\d{1,2}|n)")
PATTERN = re.compile(r"\*\.[\w*]+")


def accelerators(text):
    """The letters marked with '&' ('&&' is a literal ampersand)."""
    marks, i = [], 0
    while i < len(text) - 1:
        if text[i] == "&":
            if text[i + 1] != "&" and not text[i + 1].isspace():
                marks.append(text[i + 1])
            i += 2
        else:
            i += 1
    return marks


def blanks(text):
    return (len(text) - len(text.lstrip(" ")) > 0, len(text) - len(text.rstrip(" ")) > 0)


def problems(ts_path):
    found = []
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            where = f"{name}: {source!r}"
            kind = translation.get("type")
            if kind in ("unfinished", "vanished", "obsolete") or translation.text is None:
                found.append(f"{where}: {kind or 'empty'}")
                continue
            forms = [n.text or "" for n in translation.iter("numerusform")] or [translation.text]
            for text in forms:
                if sorted(PLACEHOLDER.findall(source)) != sorted(PLACEHOLDER.findall(text)):
                    found.append(f"{where}: placeholders differ in {text!r}")
                if PATTERN.findall(source) != PATTERN.findall(text):
                    found.append(f"{where}: file patterns differ in {text!r}")
                if len(accelerators(text)) != len(accelerators(source)):
                    found.append(f"{where}: accelerators differ in {text!r}")
                if blanks(source) != blanks(text):
                    found.append(f"{where}: leading or trailing blank differs in {text!r}")
    return found


def main(argv):
    split = argv.index("--")
    lupdate, include, ts_files, sources = argv[1], argv[2], argv[3:split], argv[split + 1 :]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for ts in ts_files:
            copy = os.path.join(work, os.path.basename(ts))
            shutil.copyfile(ts, copy)
            run = subprocess.run([lupdate, "-silent", "-locations", "none", "-I", include, *sources, "-ts", copy],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                failures.append(f"{ts}: lupdate failed: {run.stderr.strip()}")
                continue
            failures += [f"{os.path.basename(ts)}: {p}" for p in problems(copy)]
    for f in failures:
        print(f)
    print(f"{len(failures)} problem(s) in {len(ts_files)} translation(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
