#!/usr/bin/env python3
"""Plain mail in 8-bit code pages holding every byte 0x80-0xFF, for the test
that writes it into Notes and reads it back: uconv (ICU, without LMBCS)
decodes the source bytes, Python's email package the messages read back.

  notes_code_page_bodies.py seed DIR    writes DIR/T-<charset>.eml, one a
                                        code page
  notes_code_page_bodies.py check DIR   reads every .eml file below DIR and
                                        checks each code page's subject and
                                        plain body against uconv's reading
                                        of its bytes; prints each fault,
                                        exit 1 on any

The Notes reader gives a no-break space of a body (LMBCS 0xFF) as a blank,
so the bodies are compared with that one mapping.
"""
import email
import glob
import os
import subprocess
import sys
from email import policy

CHARSETS = ["windows-1251", "windows-1252", "koi8-r"]
HIGH = bytes(range(0x80, 0x100))


def body_bytes():
    """The 128 high bytes, 16 a line."""
    return b"".join(HIGH[i:i + 16] + b"\n" for i in range(0, len(HIGH), 16))


def subject_bytes():
    return HIGH[0x40:]


def uconv(charset, data):
    run = subprocess.run(["uconv", "-f", charset, "-t", "utf-8"], input=data, capture_output=True, check=True)
    return run.stdout.decode("utf-8")


def encoded_word(charset, data):
    return "=?%s?Q?%s?=" % (charset, "".join("=%02X" % b for b in data))


def seed(directory):
    os.makedirs(directory, exist_ok=True)
    for charset in CHARSETS:
        head = ("From: Ann Lee <ann@acme.example>\r\nTo: Bob <bob@acme.example>\r\n"
                "Subject: T-%s %s\r\nDate: Fri, 01 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                "Content-Type: text/plain; charset=%s\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                % (charset, encoded_word(charset, subject_bytes()), charset))
        with open(os.path.join(directory, "T-%s.eml" % charset), "wb") as f:
            f.write(head.encode("ascii") + body_bytes().replace(b"\n", b"\r\n"))


def check(directory):
    expected = {c: (uconv(c, subject_bytes()), uconv(c, body_bytes()).replace("\xa0", " ")) for c in CHARSETS}
    seen, faults = set(), []
    for path in sorted(glob.glob(os.path.join(directory, "**", "*.eml"), recursive=True)):
        with open(path, "rb") as f:
            message = email.message_from_binary_file(f, policy=policy.default)
        key, _, subject = str(message["subject"] or "").partition(" ")
        charset = key[2:]
        if charset not in expected:
            continue
        seen.add(charset)
        want_subject, want_body = expected[charset]
        if subject != want_subject:
            faults.append("%s: subject %r, written %r" % (charset, subject, want_subject))
        part = message.get_body(("plain",))
        got = part.get_content().replace("\r\n", "\n") if part else None
        if got is None or got.rstrip("\n") != want_body.rstrip("\n"):
            faults.append("%s: body %r (labelled %s), written %r"
                          % (charset, got, part.get_content_charset() if part else None, want_body))
    faults.extend("%s: no message" % c for c in CHARSETS if c not in seen)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "seed":
        seed(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2]))
    else:
        sys.exit(__doc__)
