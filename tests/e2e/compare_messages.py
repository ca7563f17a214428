#!/usr/bin/env python3
"""Checks that every message of a source folder arrived in a target folder.

Usage: compare_messages.py ORACLE SOURCE_DIR TARGET_DIR
Matches messages by subject. For each pair, the reference dump of ORACLE
(Python's email package) must agree on subject, sender, recipients, date (as
an instant) and attachments (file name, decoded size and SHA-256); text
bodies must agree after line ends and trailing blanks are normalised, since a
writer may re-encode them. Prints one line per difference; exits 1 on any.
"""
import email, email.utils, json, pathlib, subprocess, sys
from email import policy

oracle, source, target = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])

def dumps(files):
    if not files:
        return []
    out = subprocess.run([sys.executable, oracle, *map(str, files)], check=True,
                         capture_output=True, text=True).stdout
    return [json.loads(line) for line in out.splitlines()]

def texts(path):
    msg = email.message_from_binary_file(open(path, "rb"), policy=policy.default)
    found = []
    for part in msg.walk():
        if part.get_content_maintype() == "text" and not part.get_filename():
            body = part.get_content()
            found.append("\n".join(l.rstrip() for l in body.replace("\r\n", "\n").split("\n")).strip())
    return sorted(found)

def attachments(d):
    return sorted((p["filename"], p["size"], p["sha256"]) for p in d["parts"]
                  if p.get("filename") and "sha256" in p)

def instant(text):
    return email.utils.parsedate_to_datetime(text) if text else None

def addresses(text):
    return sorted(a.lower() for _, a in email.utils.getaddresses([text]))

src = {d["subject"]: d for d in dumps(sorted(source.glob("*.eml")))}
dst = {d["subject"]: d for d in dumps(sorted(target.glob("*.eml")))}
faults = []
for subject, s in src.items():
    t = dst.get(subject)
    if t is None:
        faults.append(f"missing in target: {subject!r}")
        continue
    if addresses(s["from"]) != addresses(t["from"]):
        faults.append(f"{subject!r}: from {s['from']!r} became {t['from']!r}")
    if addresses(s["to"]) != addresses(t["to"]):
        faults.append(f"{subject!r}: to {s['to']!r} became {t['to']!r}")
    if instant(s["date"]) != instant(t["date"]):
        faults.append(f"{subject!r}: date {s['date']!r} became {t['date']!r}")
    if attachments(s) != attachments(t):
        faults.append(f"{subject!r}: attachments {attachments(s)} became {attachments(t)}")
    if texts(s["file"]) != texts(t["file"]):
        faults.append(f"{subject!r}: text bodies differ")
for subject in dst.keys() - src.keys():
    faults.append(f"unexpected in target: {subject!r}")
print("\n".join(faults) if faults else f"{len(src)} messages agree")
sys.exit(1 if faults else 0)
