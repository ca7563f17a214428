#!/usr/bin/env python3
"""Writes the items of one folder of a GroupWise seed description as .eml
files with Python's email package, for compare_messages.py to hold the
messages a migration wrote against.

Usage: gw_expected_messages.py SEED_JSON USER FOLDER OUT_DIR
FOLDER names the levels joined by '^'. Seed dates are local times of the zone
in TZ, which GroupWise keeps in two-second steps. A record holds 500 parts:
the body and at most 499 attachments.
"""
import datetime, email.utils, json, pathlib, sys, time
from email import policy
from email.message import EmailMessage

MAX_ATTACHMENTS = 499

def utc_date(local):
    t = time.strptime(local, "%Y-%m-%d %H:%M:%S")
    seconds = time.mktime(t[:5] + (t.tm_sec - t.tm_sec % 2,) + t[6:8] + (-1,))
    return email.utils.format_datetime(datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc))

def message(item):
    m = EmailMessage(policy=policy.default)
    m["Subject"] = item.get("subject", "")
    if item.get("sender_email"):
        m["From"] = email.utils.formataddr((item.get("from", ""), item["sender_email"]))
    # A recipient's target: 0 To, 1 Cc, 2 Bcc (not shown).
    for target, header in ((0, "To"), (1, "Cc")):
        listed = [r for r in item.get("recipients", []) if r.get("target", 0) == target and r.get("email")]
        if listed:
            m[header] = ", ".join(email.utils.formataddr((r.get("name") or r["email"], r["email"])) for r in listed)
    if item.get("delivered"):
        m["Date"] = utc_date(item["delivered"])
    m.set_content(item.get("body", ""))
    for a in item.get("attachments", [])[:MAX_ATTACHMENTS]:
        if "message" in a:
            m.add_attachment(message(a["message"]))
        else:
            data = bytes.fromhex(a["hex"]) if "hex" in a else a.get("text", "").encode()
            m.add_attachment(data, maintype="application", subtype="octet-stream", filename=a["name"])
    return m

def folder(folders, levels):
    for f in folders:
        if f["name"] == levels[0]:
            return f if len(levels) == 1 else folder(f.get("folders", []), levels[1:])
    sys.exit(f"no folder {levels[0]!r}")

seed, user, path, out = sys.argv[1], sys.argv[2], sys.argv[3], pathlib.Path(sys.argv[4])
users = json.load(open(seed, encoding="utf-8"))["users"]
mailbox = next(u for u in users if u["id"] == user)["mailbox"]
out.mkdir(parents=True, exist_ok=True)
for n, item in enumerate(folder(mailbox["folders"], path.split("^")).get("items", []), 1):
    (out / f"{n:04d}.eml").write_bytes(message(item).as_bytes(policy=policy.SMTP))
