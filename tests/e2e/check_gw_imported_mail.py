#!/usr/bin/env python3
"""Checks messages a job wrote into a GroupWise folder against the .eml
files it read, as Python's email package reads them.

    check_gw_imported_mail.py <dump.json> <user> <folder name> <file.eml>...

For each file the folder holds one item of its subject, with the file's
To, Cc and Bcc addresses as recipients of their own kind, its Message-ID
and its importance, whose body is the
file's first text part and whose attachments are the file's other parts
with content: the same bytes (line ends aside for texts) and, where the part names a
file, the same name. An embedded message/rfc822 part is one attachment, a
message file (.eml) with the same subject, sender and recipient addresses
and the same texts and files. Each attachment carries the message's date,
in local time, as its file date; an item of a message without a date shows
no delivery or creation date. The folder holds no other item (a
half-written one left by a killed job included). Prints each difference;
exit 1 when there is one.
"""
import email
import email.utils
import json
import sys
from email import policy


def folder_items(dump, uid, name):
    mailbox = next(u for u in dump["users"] if u["id"] == uid)["mailbox"]
    def walk(folders):
        for f in folders:
            if f["name"] == name:
                yield from f.get("items", [])
            yield from walk(f.get("folders", []))
    return list(walk(mailbox.get("folders", [])))


def leaves(part):
    if part.get_content_type() == "message/rfc822":
        yield part
        return
    if part.is_multipart():
        for sub in part.get_payload():
            yield from leaves(sub)
    else:
        yield part


def text(data):
    return data.replace(b"\r\n", b"\n").rstrip(b"\n")


def attachment_bytes(attachment):
    if "text" in attachment:
        return attachment["text"].encode()
    return bytes.fromhex(attachment.get("hex", ""))


def addresses(msg, header):
    return [a for _, a in email.utils.getaddresses(msg.get_all(header, []))]


def summary(msg):
    """Subject, sender and recipient addresses, and the content of every leaf."""
    contents = [text(p.get_payload(decode=True)) for p in leaves(msg)
                if p.get_content_type() != "message/rfc822" and p.get_payload(decode=True)]
    return (msg["subject"] or "", addresses(msg, "from"), addresses(msg, "to"), addresses(msg, "cc"), contents)


def embedded_differences(part, attachment, path):
    if not attachment["name"].endswith(".eml"):
        return [f"{path}: attachment {attachment['name']} stands for an embedded message but is no .eml"]
    inner = part.get_payload()[0]
    written = email.message_from_bytes(attachment_bytes(attachment), policy=policy.compat32)
    if summary(written) != summary(inner):
        return [f"{path}: embedded message {summary(inner)!r} arrived as {summary(written)!r}"]
    return []


# GroupWise's recipient kinds (targets) and priorities.
TARGETS = ((0, "to"), (1, "cc"), (2, "bcc"))
PRIORITIES = {"high": 3, "urgent": 3, "low": 1, "non-urgent": 1}


def addressing_differences(item, msg, path):
    problems = []
    for target, header in TARGETS:
        wanted = sorted(a.lower() for a in addresses(msg, header) if a)
        written = sorted(r.get("email", "").lower() for r in item.get("recipients", [])
                         if r.get("target", 0) == target and r.get("email"))
        if written != wanted:
            problems.append(f"{path}: {header} {written} is not {wanted}")
    message_id = (msg["message-id"] or "").strip()
    if item.get("message_id", "") != message_id:
        problems.append(f"{path}: Message-ID {item.get('message_id')!r} is not {message_id!r}")
    importance = (msg["importance"] or msg["priority"] or "").strip().lower()
    wanted = PRIORITIES.get(importance, 2)
    if item.get("priority", 2) != wanted:
        problems.append(f"{path}: priority {item.get('priority', 2)} is not {wanted} ({importance or 'normal'})")
    return problems


def check(items, path):
    with open(path, "rb") as f:
        msg = email.message_from_binary_file(f, policy=policy.compat32)
    subject = msg["subject"]
    found = [i for i in items if i.get("subject") == subject]
    if len(found) != 1:
        return [f"{path}: {len(found)} items of subject {subject!r}"]
    item = found[0]
    problems = addressing_differences(item, msg, path)
    parts = [p for p in leaves(msg) if p.get_content_type() == "message/rfc822" or p.get_payload(decode=True)]
    body = next((p for p in parts if p.get_content_type() == "text/plain"), None)
    if body is not None:
        parts.remove(body)
        if text(item.get("body", "").encode()) != text(body.get_payload(decode=True)):
            problems.append(f"{path}: body {item.get('body')!r}")
    attachments = item.get("attachments", [])
    if len(attachments) != len(parts):
        problems.append(f"{path}: {len(attachments)} attachments, {len(parts)} parts")
    for part, attachment in zip(parts, attachments):
        if part.get_content_type() == "message/rfc822":
            problems += embedded_differences(part, attachment, path)
            continue
        data = part.get_payload(decode=True)
        # A file arrives byte for byte; a text may have other line ends.
        same = attachment_bytes(attachment) == data if part.get_content_maintype() != "text" \
            else text(attachment_bytes(attachment)) == text(data)
        if not same:
            problems.append(f"{path}: attachment {attachment['name']} differs from its part")
        if part.get_filename() and attachment["name"] != part.get_filename():
            problems.append(f"{path}: attachment {attachment['name']} is not {part.get_filename()}")
    if not msg["date"]:
        for field in ("delivered", "created"):
            if field in item:
                problems.append(f"{path}: a message without a date is {field} {item[field]}")
    else:
        local = email.utils.parsedate_to_datetime(msg["date"]).astimezone().strftime("%Y-%m-%d %H:%M:%S")
        for attachment in attachments:
            if attachment.get("file_date") != local:
                problems.append(f"{path}: attachment {attachment['name']} dated {attachment.get('file_date')}, not {local}")
    return problems


def main():
    dump_path, uid, name, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    with open(dump_path, encoding="utf-8") as f:
        items = folder_items(json.load(f), uid, name)
    problems = [p for path in files for p in check(items, path)]
    if len(items) != len(files):
        problems.append(f"the folder holds {len(items)} items for {len(files)} files")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
