#!/usr/bin/env python3
"""Compares the codec's reading of public test messages (vl-parse) with
Python's email package (mime-oracle.py).

Usage: oracle_compare.py VL_PARSE ORACLE TESTDATA_DIR WORK_DIR

Exits 0 when every difference is explained by a leniency below, 1 on any other
difference, 77 (skipped) when the test data is absent.
"""
import email.utils
import json
import os
import re
import subprocess
import sys
import tempfile

# Differences the codec keeps on purpose: (corpus file, field) -> reason.
COMMENT_NAME = ("an RFC 822 comment \"addr (Name)\" is the display name to the codec; "
                "the oracle prints the header object, which drops comments")
LENIENCIES = {
    ("msg_01.txt", "sender"): COMMENT_NAME,
    ("msg_03.txt", "sender"): COMMENT_NAME,
    ("msg_14.txt", "sender"): COMMENT_NAME,
    ("msg_20.txt", "sender"): COMMENT_NAME,
    ("msg_29.txt", "sender"): COMMENT_NAME,
    ("msg_27.txt", "sender"): COMMENT_NAME,
    ("msg_27.txt", "to"): COMMENT_NAME,
    ("msg_25.txt", "to"): "two To headers: the oracle shows the first, the codec adds the recipients of both",
}

def normalized(text):
    return re.sub(r"\s+", " ", text or "").strip()

def run_json(args):
    return json.loads(subprocess.run(args, check=True, capture_output=True).stdout.decode("utf-8"))

def oracle_text(value):
    # The oracle reports a header Python itself cannot parse as {"raw": ...}.
    return value["raw"] if isinstance(value, dict) else value

def utc_text(date_header):
    try:
        parsed = email.utils.parsedate_to_datetime(date_header)
    except (TypeError, ValueError, IndexError):
        return None
    if parsed.tzinfo is None:
        return parsed.strftime("%Y-%m-%d %H:%M:%S")
    return parsed.astimezone(email.utils.datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S")

def header_differences(ours, oracle):
    """Field name -> (ours, oracle) for subject, sender, To recipients and date."""
    out = {}
    record = ours["record"]
    subject = normalized(oracle_text(oracle["subject"]))
    if normalized(record["subject"]) != subject[:500].strip():
        out["subject"] = (record["subject"], subject)
    name, address = email.utils.parseaddr(oracle_text(oracle["from"]))
    if (record["sender_email"], normalized(record["sender_name"])) != (address, normalized(name)):
        out["sender"] = ((record["sender_name"], record["sender_email"]), (name, address))
    to = [(normalized(n), a) for n, a in email.utils.getaddresses([oracle_text(oracle["to"])]) if n or a]
    ours_to = [(normalized(r["name"]), r["email"]) for r in record["recipients"] if r["type"] == "to"]
    if ours_to != to:
        out["to"] = (ours_to, to)
    date = utc_text(oracle_text(oracle["date"])) if oracle_text(oracle["date"]) else None
    if date is None:
        if not record["date_defaulted"]:
            out["date"] = (record["date"], "no date")
    elif record["date"] != date or record["date_defaulted"]:
        out["date"] = (record["date"], date)
    return out

def main():
    vl_parse, oracle, testdata, work = sys.argv[1:5]
    corpus = os.path.join(testdata, "python-email")
    if not os.path.isdir(corpus):
        print("skipped: %s is absent" % corpus)
        return 77
    names = sorted(n for n in os.listdir(corpus) if n.startswith("msg_"))
    paths = [os.path.join(corpus, n) for n in names]
    # One oracle run for the whole corpus: one JSON line per message.
    lines = subprocess.run([sys.executable, oracle] + paths, check=True,
                           capture_output=True).stdout.decode("utf-8").splitlines()
    failures = 0
    checked = 0
    for name, path, line in zip(names, paths, lines):
        expected = json.loads(line)
        if len(expected["parts"]) != 1:
            continue  # multipart messages are compared by the part test
        with tempfile.TemporaryDirectory(dir=work) as workdir:
            ours = run_json([vl_parse, path, workdir + "/"])
        checked += 1
        for field, (got, want) in header_differences(ours, expected).items():
            reason = LENIENCIES.get((name, field))
            if reason:
                print("%s %s: allowed (%s)" % (name, field, reason))
                continue
            failures += 1
            print("%s %s differs:\n  ours:   %r\n  python: %r" % (name, field, got, want))
    print("%d single-part messages compared, %d unexplained differences" % (checked, failures))
    return 1 if failures else 0

if __name__ == "__main__":
    sys.exit(main())
