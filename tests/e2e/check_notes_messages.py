#!/usr/bin/env python3
"""Checks the messages a job read from Notes mail folders against the notes.

Usage: check_notes_messages.py ORACLE DUMP TARGET_DIR FOLDER...
DUMP is nsfdump's JSON of the source database, FOLDER the titles of the
Notes folders the job read, TARGET_DIR where the test system wrote its .eml
files. Each mail note filed in the folders (encrypted notes, save conflicts
and calendar notes are expected to be skipped) must be exactly one message
whose reference dump (ORACLE, Python's email package) agrees with the note
on subject (encoded words decoded), sender and recipients (where the note
has Internet addresses), date (where the note has one) and the digests of
its attachments and of the files of its native MIME body (one of both
places counted once). A packaged file of an
OLE object is expected with the digest of the file it packs; the parts the
reader makes itself (rendered images, the HTML body, the report text) are
not attachments of the note. Prints one line per difference; exits 1 on any.
"""
import collections, datetime, email.header, email.policy, email.utils, hashlib, io, json, pathlib, re, struct, subprocess, sys

import olefile

oracle, dump_path, target, folders = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3]), sys.argv[4:]
db = json.load(open(dump_path, encoding="utf-8"))["databases"][0]
JULIAN_1970 = 2440588
READER_PARTS = re.compile(r"^(image_\d+\.\w+|Message\.htm|Message\.rtf|Non-Delivery Report\.txt)$")


def items(note):
    return {i["name"].lower(): i for i in note["items"]}


def text(note, name):
    item = items(note).get(name.lower())
    if not item:
        return ""
    return item.get("text", "\n".join(item.get("texts", [])))


def texts(note, name):
    item = items(note).get(name.lower())
    return [] if not item else item.get("texts", [item["text"]] if "text" in item else [])


def instant(time):
    seconds = ((time[1] & 0xFFFFFF) - JULIAN_1970) * 86400 + time[0] // 100
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc)


def sha(data):
    return hashlib.sha256(data).hexdigest()


def packaged(stream):
    """The data of an Ole10Native stream: past sizes, flags, label, paths."""
    at = 6
    for _ in range(2):
        at = stream.index(b"\0", at) + 1
    at = stream.index(b"\0", at + 8) + 1
    size = struct.unpack_from("<I", stream, at)[0]
    return stream[at + 4:at + 4 + size]


def mime_files(note):
    """(name, digest) of the files of the note's native MIME body: every leaf
    but its body texts."""
    if not note.get("body_mime"):
        return []
    message = email.message_from_string(note["body_mime"], policy=email.policy.default)
    return [(p.get_filename(), sha(p.get_payload(decode=True) or b"")) for p in message.walk()
            if not p.is_multipart() and (p.get_filename() or p.get_content_maintype() != "text")]


def attachments(note):
    found = []
    kept = set()
    for a in note["attachments"]:
        data = bytes.fromhex(a["hex"])
        if data.startswith(olefile.MAGIC):
            ole = olefile.OleFileIO(io.BytesIO(data))
            found += [sha(packaged(ole.openstream(s).read())) for s in ole.listdir() if s[-1] == "\x01Ole10Native"]
        else:
            found.append(sha(data))
            kept.add((a["name"], sha(data)))
    # A file both in the MIME body and among the note's attachments is one;
    # an empty MIME part of an attachment's name only stands for it.
    names = {name for name, _ in kept}
    found += [digest for name, digest in mime_files(note)
              if (name, digest) not in kept and not (digest == sha(b"") and name in names)]
    return sorted(found)


def expected(note):
    form = text(note, "Form")
    subject = text(note, "Subject")
    if form == "NonDelivery Report":
        subject = "Delivery Failure: " + text(note, "FailureReason")
    elif form in ("Delivery Report", "Return Receipt"):
        subject = "Delivered: " + subject
    elif subject.startswith("=?"):
        subject = str(email.header.make_header(email.header.decode_header(subject)))
    sender = text(note, "INetFrom") or email.utils.parseaddr(text(note, "From"))[1]
    # Internet addresses stand in for the Notes names in order; "." keeps one.
    inet = texts(note, "InetSendTo")
    to = [inet[i] if i < len(inet) and inet[i] not in ("", ".") else email.utils.parseaddr(name)[1]
          for i, name in enumerate(texts(note, "SendTo"))]
    date = next((instant(items(note)[d]["time"]) for d in ("delivereddate", "posteddate") if d in items(note)), None)
    return {"subject": subject, "from": sender.lower(), "to": sorted(a.lower() for a in to if "@" in a),
            "date": date, "attachments": attachments(note)}


def skipped(note):
    return text(note, "Encrypt").startswith("1") or "$conflict" in items(note) or \
        text(note, "Form") in ("Appointment", "Notice", "Task") or \
        any(a["name"].lower() == "smime.p7m" for a in note["attachments"])


def folder_title(note):
    title = text(note, "$TITLE").split("|")[0].strip()
    return title[1:-1] if title.startswith("($") and title.endswith(")") else title


SYSTEM_FOLDERS = {"$Inbox": "Inbox", "$Sent": "Sent Items"}
folder_unids = {n["unid"] for n in db["notes"]
                if n["class"] == 8 and SYSTEM_FOLDERS.get(folder_title(n), folder_title(n)) in folders}
filed = {f["note"] for f in db["filings"] if f["folder"] in folder_unids}
notes = [n for n in db["notes"] if n["unid"] in filed and n["class"] == 1 and not skipped(n)]

files = sorted(target.rglob("*.eml"))
out = subprocess.run([sys.executable, oracle, *map(str, files)], check=True, capture_output=True, text=True).stdout if files else ""
messages = collections.defaultdict(list)
for line in out.splitlines():
    m = json.loads(line)
    messages[m["subject"]].append(m)

faults = []
for note in notes:
    want = expected(note)
    got = messages.pop(want["subject"], [])
    if len(got) != 1:
        faults.append(f"{want['subject']!r}: {len(got)} messages")
        continue
    m = got[0]
    if "@" in want["from"] and email.utils.parseaddr(m["from"])[1].lower() != want["from"]:
        faults.append(f"{want['subject']!r}: from {m['from']!r}, note {want['from']!r}")
    # Every To line counts, not only the first.
    with open(m["file"], "rb") as f:
        to_lines = [str(v) for v in email.message_from_binary_file(f, policy=email.policy.default).get_all("to", [])]
    if sorted(a.lower() for _, a in email.utils.getaddresses(to_lines) if a) != want["to"]:
        faults.append(f"{want['subject']!r}: to {to_lines!r}, note {want['to']}")
    if want["date"] and email.utils.parsedate_to_datetime(m["date"]) != want["date"]:
        faults.append(f"{want['subject']!r}: date {m['date']!r}, note {want['date'].isoformat()}")
    mine = sorted(p["sha256"] for p in m["parts"]
                  if p.get("filename") and "sha256" in p and not READER_PARTS.match(p["filename"]))
    if mine != want["attachments"]:
        faults.append(f"{want['subject']!r}: attachments {mine}, note {want['attachments']}")
for subject, extra in messages.items():
    faults.append(f"{subject!r}: {len(extra)} messages of no note")
print("\n".join(faults) if faults else f"{len(notes)} messages agree")
sys.exit(1 if faults else 0)
