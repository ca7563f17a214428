#!/usr/bin/env python3
"""Reads messages with Python's email package and prints what it sees, one JSON
object a message, for the tests that compare the codec's reading against it.

  mime_oracle.py FILE...       each file one RFC 5322 message
  mime_oracle.py --mbox FILE   every message of an mbox file

Each object: "subject", "from", "to", "cc", "bcc", "date", "reply-to" and
"message-id" as decoded text ("file" too for a file argument), and "parts", the
MIME tree depth first. A part has its "path" ("" for the message, "1.2" below),
"content_type", "charset", "disposition", "filename", "content_id" (as written,
or null), "cte" (transfer encoding, lower case, or null) and
"defects" (the names of the package's defect classes); a multipart (and an
attached message) has the number of its "children", a leaf the "size" and
"sha256" of its decoded bytes. An attached message's own message (the child of
a message/rfc822 part) has its decoded "subject" too.
Where the package itself cannot parse a header, the value is
{"raw": the header as written, "python_error": the exception's class}.
"""
import email
import hashlib
import json
import mailbox
import sys
from email import policy

HEADERS = ("subject", "from", "to", "cc", "bcc", "date", "reply-to", "message-id")


def header_text(message, name):
    try:
        return str(message.get(name, ""))
    except Exception as error:
        written = next((v for k, v in message.raw_items() if k.lower() == name), "")
        return {"raw": str(written), "python_error": type(error).__name__}


def part_filename(part):
    try:
        return part.get_filename()
    except Exception as error:
        return {"python_error": type(error).__name__}


def describe_parts(message):
    parts = []
    pending = [(message, "")]
    while pending:
        part, path = pending.pop()
        entry = {
            "path": path,
            "content_type": part.get_content_type(),
            "charset": part.get_content_charset(),
            "disposition": part.get_content_disposition(),
            "filename": part_filename(part),
            "content_id": part.get("content-id", None),
            "cte": part.get("content-transfer-encoding", "").lower() or None,
            "defects": [type(d).__name__ for d in part.defects],
        }
        if path and "subject" in part:
            entry["subject"] = header_text(part, "subject")
        if part.is_multipart():
            children = part.get_payload()
            entry["children"] = len(children)
            prefix = path + "." if path else ""
            # Pushed last child first, so the walk stays depth first in order.
            for index in range(len(children), 0, -1):
                pending.append((children[index - 1], f"{prefix}{index}"))
        else:
            body = part.get_payload(decode=True) or b""
            entry["size"] = len(body)
            entry["sha256"] = hashlib.sha256(body).hexdigest()
        parts.append(entry)
    return parts


def describe(message):
    result = {name: header_text(message, name) for name in HEADERS}
    result["parts"] = describe_parts(message)
    return result


def main(args):
    if len(args) == 2 and args[0] == "--mbox":
        box = mailbox.mbox(args[1], factory=lambda f: email.message_from_binary_file(f, policy=policy.default))
        for message in box:
            print(json.dumps(describe(message), ensure_ascii=False))
        return 0
    if not args or args[0].startswith("--"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for name in args:
        with open(name, "rb") as stream:
            result = describe(email.message_from_binary_file(stream, policy=policy.default))
        result["file"] = name
        print(json.dumps(result, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
