#!/usr/bin/env python3
"""Whether each message of a target's own store is read, as that store keeps it.

  print_read_states.py eml DIR        the test system's .eml files under DIR:
                                      the read bit of X-Mozilla-Status
  print_read_states.py mapi DUMP      a mapidump JSON file: MSGFLAG_READ of
                                      PR_MESSAGE_FLAGS
  print_read_states.py nsf DUMP USER  an nsfdump JSON file: the mail notes
                                      outside USER's unread table are read
  print_read_states.py gw DUMP        a gwdump JSON file: each item's Read

Prints "SUBJECT read" or "SUBJECT unread" a line, sorted.
"""
import email
import json
import pathlib
import sys
from email import policy


def walk(node):
    if isinstance(node, dict):
        yield node
        node = list(node.values())
    if isinstance(node, list):
        for child in node:
            yield from walk(child)


def eml(directory):
    for path in pathlib.Path(directory).rglob("*.eml"):
        with open(path, "rb") as f:
            message = email.message_from_binary_file(f, policy=policy.default)
        status = message["X-Mozilla-Status"]
        yield str(message["Subject"]), status is not None and int(str(status), 16) & 1 == 1


def mapi(dump):
    with open(dump, encoding="utf-8") as f:
        for node in walk(json.load(f)):
            props = node.get("props")
            if isinstance(props, dict) and isinstance(props.get("0x0037001F"), str):
                yield props["0x0037001F"], int(props.get("0x0E070003", 0)) & 1 == 1


def nsf(dump, user):
    with open(dump, encoding="utf-8") as f:
        db = json.load(f)["databases"][0]
    unread = set(db.get("unread", {}).get(user, []))
    for note in db["notes"]:
        subject = [i.get("text") for i in note.get("items", []) if i["name"].lower() == "subject"]
        if note.get("class") == 1 and not note.get("deleted") and subject:
            yield subject[0], note["unid"] not in unread


def gw(dump):
    with open(dump, encoding="utf-8") as f:
        for node in walk(json.load(f)):
            if isinstance(node.get("subject"), str):
                yield node["subject"], bool(node.get("read", False))


def main(kind, *args):
    states = {"eml": eml, "mapi": mapi, "nsf": nsf, "gw": gw}[kind](*args)
    for subject, read in sorted(states):
        print(subject, "read" if read else "unread")


if __name__ == "__main__":
    main(*sys.argv[1:])
