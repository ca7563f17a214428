#!/usr/bin/env python3
"""Where replies to a message file go, as Python's email package reads it.

  print_reply_to.py FILE

Prints how many Reply-To fields the message has, then its addresses as
"name <address>" joined by "; " ("none" without the field).
"""
import email
import email.policy
import sys


def main(path):
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    fields = message.get_all("reply-to") or []
    print(len(fields))
    if not fields:
        print("none")
        return
    print("; ".join(f"{a.display_name} <{a.addr_spec}>" for a in message["reply-to"].addresses))


if __name__ == "__main__":
    main(sys.argv[1])
