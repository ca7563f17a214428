#!/usr/bin/env python3
"""Checks that every message of a source folder arrived in a target folder.

Usage: compare_messages.py ORACLE SOURCE_DIR TARGET_DIR [KNOWN]
Matches messages by subject; where a subject repeats, by a Message-ID no
other message of that subject shares, else by subject and date. For each
pair, the reference dump of ORACLE (Python's email package) must agree on subject, sender, To and Cc
recipients, date (as an instant) and attachments (file name, decoded size and SHA-256); text
bodies must agree after line ends and trailing blanks are normalised, since a
writer may re-encode them. Prints one line per difference; exits 1 on any.
KNOWN, a file of lines "regular expression<TAB>reason", names differences
that are explained: those are printed with their reason and do not fail.
"""
import email, email.utils, json, pathlib, re, subprocess, sys
from email import policy

oracle, source, target = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
known = []
if len(sys.argv) > 4:
    known = [line.split("\t", 1) for line in open(sys.argv[4], encoding="utf-8").read().splitlines() if line]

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
    try:
        return email.utils.parsedate_to_datetime(text) if text else None
    except (TypeError, ValueError):
        return str(text)

def addresses(text):
    return sorted(a.lower() for _, a in email.utils.getaddresses([text]))

def parsed(d):
    with open(d["file"], "rb") as f:
        return email.message_from_binary_file(f, policy=policy.default)

def recipients(d, header="to"):
    """The addresses of every line of the header (To unless asked)."""
    try:
        lines = [str(v) for v in parsed(d).get_all(header, [])]
    except Exception:
        return addresses(str(d.get(header, "")))
    return addresses(", ".join(lines)) if lines else addresses(str(d.get(header, "")))

def message_id(d):
    return str(parsed(d).get("message-id", "")).strip()

def unique_message_id(group):
    """The Message-ID as a key where no other message of the group has it:
    copies that share one (as corpus messages do) pair by their fields."""
    ids = [message_id(d) for d in group]
    return lambda d: message_id(d) if ids.count(message_id(d)) == 1 else ""

def by_subject(dumped):
    """Groups by subject, its blanks folded: unfolding may leave a tab."""
    groups = {}
    for d in dumped:
        groups.setdefault(" ".join(str(d["subject"]).split()), []).append(d)
    return groups

def pairs(sources, targets):
    """Pairs the messages of one subject; the unpaired ones of each side."""
    if len(sources) == 1 and len(targets) == 1:
        return [(sources[0], targets[0])], [], []
    found, left = [], list(targets)
    def alike(d):
        return addresses(str(d["from"])), recipients(d), attachments(d), recipients(d, "cc")
    keys = (unique_message_id(sources), lambda d: (instant(d["date"]), alike(d), texts(d["file"])),
            lambda d: (instant(d["date"]), alike(d)), lambda d: instant(d["date"]),
            lambda d: (alike(d), texts(d["file"])), alike, lambda d: (alike(d)[:2], texts(d["file"])[:1]),
            lambda d: alike(d)[:2])
    for key in keys:
        unpaired = []
        for s in sources:
            k = key(s)
            t = next((t for t in left if k and key(t) == k), None)
            if t is None:
                unpaired.append(s)
            else:
                found.append((s, t))
                left.remove(t)
        sources = unpaired
    # What is left pairs in file order, so that its differences are shown.
    found += zip(sources, left)
    n = min(len(sources), len(left))
    return found, sources[n:], left[n:]

src = by_subject(dumps(sorted(source.glob("*.eml"))))
dst = by_subject(dumps(sorted(target.glob("*.eml"))))
faults = []
matched = []
for subject, group in src.items():
    found, missing, extra = pairs(group, dst.get(subject, []))
    matched += found
    faults += [f"missing in target: {subject!r} ({pathlib.Path(d['file']).name})" for d in missing]
    faults += [f"unexpected in target: {subject!r} ({pathlib.Path(d['file']).name})" for d in extra]
for s, t in matched:
    subject = f"{s['subject']} ({pathlib.Path(s['file']).name})"
    if addresses(s["from"]) != addresses(t["from"]):
        faults.append(f"{subject!r}: from {s['from']!r} became {t['from']!r}")
    if recipients(s) != recipients(t):
        faults.append(f"{subject!r}: to {s['to']!r} became {t['to']!r}")
    if recipients(s, "cc") != recipients(t, "cc"):
        faults.append(f"{subject!r}: cc {recipients(s, 'cc')} became {recipients(t, 'cc')}")
    if instant(s["date"]) != instant(t["date"]):
        faults.append(f"{subject!r}: date {s['date']!r} became {t['date']!r}")
    if attachments(s) != attachments(t):
        faults.append(f"{subject!r}: attachments {attachments(s)} became {attachments(t)}")
    if texts(s["file"]) != texts(t["file"]):
        faults.append(f"{subject!r}: text bodies differ")
for subject in dst.keys() - src.keys():
    faults.append(f"unexpected in target: {subject!r}")
explained, unexplained = [], []
for line in faults:
    reason = next((r for pattern, r in known if re.search(pattern, line)), None)
    if reason:
        explained.append(f"known: {line} ({reason})")
    else:
        unexplained.append(line)
faults = unexplained
print("\n".join(explained + faults) if explained or faults else f"{len(matched)} messages agree")
sys.exit(1 if faults else 0)
