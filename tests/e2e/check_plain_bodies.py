#!/usr/bin/env python3
"""Reads back the plain text bodies a migration wrote and compares each with
the text it must show.

  check_plain_bodies.py html ARCHIVE EXPECT   the <pre> blocks of the HTML
                                              archive's pages, parsed by
                                              html5lib as a browser does
  check_plain_bodies.py eml DIR EXPECT        the text/plain bodies of the
                                              .eml files under DIR, read by
                                              Python's email package

EXPECT is a JSON list of texts, each beginning with a word no other text
holds; the body that holds that word must equal the text, but for the line
ends after it. Prints each problem; exit status 1 when there is one, 77 when
html5lib is missing."""
import email
import json
import os
import sys
from email import policy


def files_under(top, suffix):
    return sorted(os.path.join(d, f) for d, _, names in os.walk(top) for f in names
                  if f.lower().endswith(suffix))


def archive_bodies(archive):
    try:
        import html5lib
    except ImportError:
        print("html5lib is not installed (Debian: python3-html5lib)")
        sys.exit(77)
    bodies = []
    for path in files_under(archive, ".htm"):
        with open(path, "rb") as f:
            root = html5lib.parse(f.read(), treebuilder="etree", namespaceHTMLElements=False)
        bodies += ["".join(pre.itertext()) for pre in root.iter("pre")]
    return bodies


def eml_bodies(top):
    bodies = []
    for path in files_under(top, ".eml"):
        with open(path, "rb") as f:
            message = email.message_from_binary_file(f, policy=policy.default)
        body = message.get_body(preferencelist=("plain",))
        if body is not None:
            bodies.append(body.get_content())
    return bodies


def main(kind, top, expect_path):
    with open(expect_path, encoding="utf-8") as f:
        expected = json.load(f)
    bodies = archive_bodies(top) if kind == "html" else eml_bodies(top)
    problems = []
    for text in expected:
        word = text.split()[0]
        holding = [b.rstrip("\r\n") for b in bodies if word in b]
        if not holding:
            problems.append(f"{kind}: no body holds {word!r}")
        elif holding != [text]:
            problems.append(f"{kind}: {text!r} shows as {holding!r}")
    for p in problems:
        print(p)
    print(f"{kind}: {len(bodies)} bodies read, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("html", "eml"):
        print(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
