#!/usr/bin/env python3
"""Checks the mail notes a job wrote into a Notes database against the .eml
files of its source.

Usage: check_notes_mail.py DUMP SOURCE_DIR GROUP [USER]
DUMP is nsfdump's JSON of the database; SOURCE_DIR the test system's folders
(directories of .eml files); GROUP the group folder of the job ("root": the
well-known folders map onto the Notes system folders). Every source message
must be one note, found by its subject, with its sender, recipients, dates
and attachments (by content); a native MIME body must read without defects
and carry the source's text bodies. The folder decides the filing and the
date items; a message without any date has none. With USER, the user's
unread marks must hold exactly the notes of the unread messages
(X-Mozilla-Status without its read bit). Prints one line per difference;
exits 1 on any.
"""
import collections, email, email.utils, hashlib, json, pathlib, sys
from email import policy

dump_path, source, group = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3]
user = sys.argv[4] if len(sys.argv) > 4 else None
db = json.load(open(dump_path))["databases"][0]
unread = set(db["unread"].get(user, [])) if user else set()
faults = []

def items(note):
    return {i["name"].lower(): i for i in note["items"]}

def text(note, name):
    item = items(note).get(name.lower())
    if not item:
        return None
    return item.get("text", "\n".join(item.get("texts", [])))

def texts(note, name):
    item = items(note).get(name.lower())
    if not item:
        return []
    return item["texts"] if "texts" in item else [item.get("text", "")]

titles = {n["unid"]: text(n, "$TITLE") for n in db["notes"] if n["class"] == 8}
filed = collections.defaultdict(list)
for f in db["filings"]:
    filed[f["note"]].append(titles.get(f["folder"], "").split("|")[-1])
documents = [n for n in db["notes"] if n["class"] == 1]
def folded(subject):
    return " ".join(subject.split())

by_subject = collections.defaultdict(list)
for n in documents:
    by_subject[folded(text(n, "Subject") or "")].append(n)

def normalised(body):
    return "\n".join(l.rstrip() for l in body.replace("\r\n", "\n").split("\n")).strip()

def body_texts(msg):
    found = []
    for part in msg.walk():
        if part.get_content_type() == "text/plain" and not part.get_filename() and not part.is_multipart():
            try:
                found.append(normalised(part.get_content()))
            except (LookupError, UnicodeError):
                pass
    return found

def sha(data):
    # The codec keeps the line end before a part's closing delimiter and
    # gives text parts CR LF line ends.
    return hashlib.sha256(data.replace(b"\r\n", b"\n").rstrip(b"\n")).hexdigest()

def attachments(msg):
    return sorted(sha(p.get_payload(decode=True) or b"") for p in msg.walk()
                  if p.get_filename() and not p.is_multipart())

SYSTEM = {"inbox": "$Inbox", "sent items": "$Sent", "sent": "$Sent", "drafts": "$Drafts",
          "deleted items": "$Trash", "trash": "$Trash"}

def has_date(eml, msg):
    """True for a message with a date of its own, False for one without any;
    None when the reader may or may not take one from a separator line, a
    Received header or a Date header Python cannot read."""
    raw = msg.get_all("date", [])
    if raw:
        return True if email.utils.parsedate_tz(str(raw[0])) else None
    with open(eml, "rb") as f:
        separator = f.readline().startswith(b"From ")
    return None if separator or "received" in msg else False

def expected_folder(folder):
    if group.lower() == "root":
        return SYSTEM.get(folder.lower(), folder.replace("^", "\\"))
    return group + "\\" + folder.replace("^", "\\")

subjects = collections.Counter(
    folded(str(email.message_from_binary_file(open(e, "rb"), policy=policy.default)["subject"] or ""))
    for e in source.rglob("*.eml"))
for eml in sorted(source.rglob("*.eml")):
    folder = "^".join(eml.parent.relative_to(source).parts)
    msg = email.message_from_binary_file(open(eml, "rb"), policy=policy.default)
    subject = folded(str(msg["subject"] or ""))
    if subjects[subject] > 1:
        continue  # subjects that repeat cannot tell their notes apart
    notes = by_subject.get(subject, [])
    where = f"{folder}/{eml.name}"
    if len(notes) != 1:
        faults.append(f"{where}: {len(notes)} notes with subject {subject!r}")
        continue
    note = notes[0]
    target = expected_folder(folder)
    names = set(items(note))
    # Sender and recipients.
    sender = email.utils.parseaddr(str(msg["from"] or ""))[1]
    if "@" in sender and (text(note, "INetFrom") or "").lower() != sender.lower():
        faults.append(f"{where}: INetFrom {text(note, 'INetFrom')!r}, source {sender!r}")
    if not text(note, "From") and msg["from"]:
        faults.append(f"{where}: no From")
    for header, item, inet in (("to", "SendTo", "InetSendTo"), ("cc", "CopyTo", "InetCopyTo")):
        addrs = [a for _, a in email.utils.getaddresses([str(v) for v in msg.get_all(header, [])]) if a]
        if len(texts(note, item)) != len(addrs) and addrs:
            faults.append(f"{where}: {item} {texts(note, item)} for {addrs}")
        inet_addrs = [a.lower() for a in addrs if "@" in a]
        if sorted(a.lower() for a in texts(note, inet)) != sorted(inet_addrs):
            faults.append(f"{where}: {inet} {texts(note, inet)} for {inet_addrs}")
    # Dates, Principal and filing by the target folder; a message without a
    # date is neither posted nor delivered.
    dates = ("posteddate" in names, "delivereddate" in names)
    dated = has_date(eml, msg)
    want_dates = {"$Sent": (True, False), "$Drafts": (False, False)}.get(target, (True, True))
    if dated is False:
        want_dates = (False, False)
    if dated is not None and dates != want_dates:
        faults.append(f"{where}: dates {dates}, expected {want_dates}")
    if ("principal" in names) == (target == "$Sent"):
        faults.append(f"{where}: Principal {'present' if 'principal' in names else 'missing'}")
    if target == "$Trash":
        if not note["deleted"]:
            faults.append(f"{where}: not among the soft deletions")
    elif target in ("$Sent", "$Drafts"):
        if filed[note["unid"]]:
            faults.append(f"{where}: filed into {filed[note['unid']]}")
    elif filed[note["unid"]] != [target] and filed[note["unid"]] != ["(" + target + ")"]:
        faults.append(f"{where}: filed into {filed[note['unid']]}, expected {target}")
    if user and target != "$Trash":
        status = msg["x-mozilla-status"]
        want_unread = status is not None and (int(str(status), 16) & 1) == 0
        if (note["unid"] in unread) != want_unread:
            faults.append(f"{where}: {'unread' if note['unid'] in unread else 'read'} for {user}")
    # Attachments (by content) and the MIME body.
    got = [sha(bytes.fromhex(a["hex"])) for a in note["attachments"]]
    mime = note.get("body_mime")
    if mime:
        body = email.message_from_string(mime, policy=policy.default)
        defects = [d for p in body.walk() for d in p.defects]
        if defects:
            faults.append(f"{where}: MIME body defects {defects}")
        got += attachments(body)
        mine = body_texts(body)
        if any(t not in mine for t in body_texts(msg) if t):
            faults.append(f"{where}: MIME body texts differ")
    missing = collections.Counter(attachments(msg)) - collections.Counter(got)
    if missing:
        faults.append(f"{where}: {sum(missing.values())} attachments missing")

for line in faults:
    print(line)
sys.exit(1 if faults else 0)
