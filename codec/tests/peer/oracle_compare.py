#!/usr/bin/env python3
"""Compares the codec's reading of public test messages (vl-parse) with
Python's email package (mime-oracle.py, and the package itself for the text of
body parts) and with the MIME-tools .ref files.

Headers: subject, sender, To recipients and date of every single-part message
of python-email. Parts: of every message of both corpora, the leaf parts in
order: count, file names, types, charsets, decoded sizes and SHA-256 of the
decoded bytes of attachments, and the text of bodies.

Unusual messages (the messages/ folder beside this script, and ones written
at run time: large ones, and bodies with NUL bytes): every decoded leaf part Python finds is in our record or
its nested records: a text within the text of one of our parts (compared
after line ends and trailing blanks), any other part byte for byte, an empty
file as an empty part of its name.

Usage: oracle_compare.py VL_PARSE ORACLE TESTDATA_DIR WORK_DIR

Exits 0 when every difference is explained by a leniency below and every
leniency is used, 1 otherwise, 77 (skipped) when the test data is absent.
"""
import base64
import concurrent.futures
import email
import email.policy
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
DIGEST = ("a part without Content-Type is text to the codec, also inside multipart/digest "
          "(where Python takes message/rfc822): the digest message stays one text part with its headers")
DELIVERY_STATUS = ("message/delivery-status stays one text part; Python reads its field groups "
                   "as header blocks with empty bodies")
LENIENCIES.update({
    ("msg_02.txt", "parts"): DIGEST,
    ("msg_30.txt", "parts"): DIGEST,
    ("msg_34.txt", "parts"): DIGEST,
    ("multi-digest.msg", "parts"): DIGEST,
    ("msg_16.txt", "parts"): DELIVERY_STATUS,
    ("msg_43.txt", "parts"): DELIVERY_STATUS,
    ("msg_06.txt", "parts"): "a body of one empty line is left out (PART_SKIP); Python keeps it",
    ("msg_35.txt", "parts"): "a body of one empty line is left out (PART_SKIP); Python keeps it",
    ("msg_15.txt", "parts"): "the inner multipart reuses the outer boundary: no reading is right; "
                             "the codec ends the outer multipart at the inner end marker",
    ("msg_33.txt", "parts"): "an RFC 2231-encoded boundary parameter (boundary*=) is not read; "
                             "the body stays one text part",
    ("msg_36.txt", "parts"): "message/external-body stays one text part; Python reads its phantom headers",
    ("msg_38.txt", "parts"): "a line that begins with a boundary marker ends the part even with text "
                             "after it; Python needs the marker alone on its line",
    ("msg_40.txt", "parts"): "a boundary parameter makes a message body multipart whatever its type; "
                             "Python goes by the type (text/html) and keeps the boundary lines as text",
    ("msg_47.txt", "parts"): "part header lines end only at an empty line: 'bar' is read as a header line",
    ("hdr-fakeout.msg", "parts"): "a line of blanks continues the header before it, so the header block "
                                  "ends at the first empty line; Python and MIME-tools end it at the blank line",
    ("malformed-content-type-zip.msg", "parts"): "the name of Content-Disposition's 'name=' wins over "
                                                 "Content-Type's; Python reads only 'filename=' there",
    ("uu-zeegee.msg", "ref"): "uuencoded files inside a text body stay text; MIME-tools extracts them "
                              "(Python's email package does not either)",
    ("multi-2evil.msg", "parts"): "encoded words inside a quoted file name are decoded, as mail clients do, "
                                  "and backslashes stay; Python does neither",
})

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

PART_TEXT, PART_HTML, PART_FILE = 1, 9, 0
PART_HEADERS, PART_SKIP, PART_MESSAGE = 11, 13, 14
META_LINE = b"<html><META http-equiv="

def our_leaves(record):
    """Our parts in order, embedded messages opened, headers and empty texts left out."""
    out = []
    for part in record["parts"]:
        if part["type"] == PART_MESSAGE:
            out += our_leaves(part.get("message", {"parts": []}))
        elif part["type"] not in (PART_HEADERS, PART_SKIP) and (part["len"] > 0 or part["type"] == PART_FILE):
            out.append(part)
    return out

def is_file(entry):
    """A leaf that is an attachment even when empty: not text, or disposed as one."""
    return entry["disposition"] == "attachment" or not entry["content_type"].startswith(("text/", "multipart/"))

def python_leaves(path, oracle):
    """(oracle entry, decoded bytes) of each leaf part but empty texts."""
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    leaves = [p for p in message.walk() if not p.is_multipart()]
    entries = [e for e in oracle["parts"] if "children" not in e]
    return [(e, p.get_payload(decode=True) or b"") for e, p in zip(entries, leaves) if e["size"] > 0 or is_file(e)]

def as_text(data, charset):
    try:
        text = data.decode(charset or "us-ascii", errors="replace")
    except LookupError:
        text = data.decode("latin-1")
    return normalized(text)

def part_differences(path, ours, oracle, workdir):
    """Descriptions of the differences between our parts and Python's."""
    mine = our_leaves(ours["record"])
    theirs = python_leaves(path, oracle)
    if len(mine) != len(theirs):
        return ["part count %d, python %d: ours %r, python %r" % (
            len(mine), len(theirs), [p["name"] for p in mine],
            [e["content_type"] for e, _ in theirs])]
    out = []
    for index, (part, (entry, data)) in enumerate(zip(mine, theirs), 1):
        where = "part %d (%s)" % (index, entry["content_type"])
        if isinstance(entry["filename"], str) and part["name"] != entry["filename"]:
            out.append("%s name %r, python %r" % (where, part["name"], entry["filename"]))
        if entry["content_type"] == "text/html" and entry["disposition"] != "attachment" \
                and part["type"] != PART_HTML:
            out.append("%s type %d, python text/html" % (where, part["type"]))
        if part["type"] in (PART_TEXT, PART_HTML) and not entry["content_type"].startswith(("text/", "message/", "multipart/")):
            out.append("%s is a body to us" % where)
        with open(os.path.join(workdir, part["file"]), "rb") as f:
            stored = f.read()
        # A file arrives byte for byte whatever its transfer encoding.
        if part["type"] == PART_FILE and not entry["content_type"].startswith("text/"):
            if (len(stored), part["sha256"]) != (entry["size"], entry["sha256"]):
                out.append("%s decoded %d bytes, python %d (or their SHA-256 differ)" % (
                    where, len(stored), entry["size"]))
            if entry["charset"] and part["charset"].lower() != entry["charset"].lower():
                out.append("%s charset %r, python %r" % (where, part["charset"], entry["charset"]))
            continue
        # Bodies are stored line by line with CR LF, text in UTF-8 (HTML keeps
        # its bytes behind a META line naming its charset).
        if stored.startswith(META_LINE):
            header, _, stored = stored.partition(b"\n")
            charset = re.search(rb"charset=([^\"]*)", header).group(1).decode()
            mine_text = as_text(stored, charset)
        elif part["type"] == PART_FILE:
            mine_text = as_text(stored, part["charset"] or entry["charset"])
        else:
            mine_text = as_text(stored, "utf-8")
        if mine_text != as_text(data, entry["charset"]):
            out.append("%s text differs:\n    ours:   %r\n    python: %r" % (
                where, mine_text[:160], as_text(data, entry["charset"])[:160]))
    return out

REF_PART = re.compile(r'"(Part_[0-9_]+)" => \{(.*?)\n  \}', re.S)
REF_FIELD = re.compile(r'"(\w+)" => (?:"((?:[^"\\]|\\.)*)"|([0-9]+))')

def ref_differences(ref_path, ours):
    """MIME-tools' expected attachments (base64 parts with a file name): each
    is one of our parts with that name and decoded size."""
    with open(ref_path, encoding="latin-1") as f:
        text = f.read()
    mine = {}
    for part in our_leaves(ours["record"]):
        mine.setdefault(part["name"], []).append(part["len"])
    out = []
    for key, body in REF_PART.findall(text):
        fields = {m[0]: re.sub(r"\\(.)", r"\1", m[1]) if m[1] else m[2] for m in REF_FIELD.findall(body)}
        if fields.get("Encoding") != "base64" or "Filename" not in fields or "Size" not in fields:
            continue
        if int(fields["Size"]) not in mine.get(fields["Filename"], []):
            out.append("%s %r of %s bytes: ours %r" % (key, fields["Filename"], fields["Size"],
                                                      sorted(mine.items())))
    return out

def compare_message(vl_parse, work, path, expected):
    """Our reading of one message and its part differences."""
    with tempfile.TemporaryDirectory(dir=work) as workdir:
        ours = run_json([vl_parse, "--keep", path, workdir + "/"])
        return ours, [("parts", d) for d in part_differences(path, ours, expected, workdir)]

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "messages")

def generated_messages(folder):
    """Messages too large to keep in the repository, or holding NUL bytes,
    written into folder."""
    head = "From: a@example.com\nSubject: %s\nDate: Tue, 11 Sep 2001 00:05:05 -0400\n"
    html = "<p>" + " ".join("cell %d" % i for i in range(150000)) + "</p>"
    koi8 = "".join("=C1=C2=D7 line %d=\n" % i for i in range(40000))
    long_text = ("\u0430\u0431\u0432 " * 200000).encode("koi8-r")
    opening = closing = ""
    # Python's walk recurses once per level, so the nesting stays well
    # below its recursion limit while far past the codec's.
    for level in range(200):
        boundary = "=_level_%d_=" % level
        opening += 'Content-Type: multipart/mixed; boundary="%s"\n\n--%s\n' % (boundary, boundary)
        closing = "--%s--\n" % boundary + closing
    messages = {
        "long-html-line.eml": head % "one long line" + "Content-Type: text/html; charset=utf-8\n\n" + html + "\n",
        "koi8r-soft-breaks.eml": head % "soft breaks" + "Content-Type: text/plain; charset=koi8-r\n"
                                 "Content-Transfer-Encoding: quoted-printable\n\n" + koi8 + "end\n",
        "long-base64-text.eml": head % "long text" + "Content-Type: text/plain; charset=koi8-r\n"
                                "Content-Transfer-Encoding: base64\n\n" + base64.encodebytes(long_text).decode(),
        "deep-nesting.eml": head % "deep" + opening + "Content-Type: text/plain\n\ninnermost text\n" + closing,
        # A NUL byte inside a line of a body that is converted to UTF-8.
        "nul-quoted-printable.eml": head % "nul" + "Content-Type: text/plain; charset=windows-1252\n"
                                    "Content-Transfer-Encoding: quoted-printable\n\n"
                                    "caf=E9 =00 na=EFve, the rest of the line=00\nnext line\n",
        "nul-8bit.eml": head % "nul" + "Content-Type: text/plain; charset=utf-8\n"
                        "Content-Transfer-Encoding: 8bit\n\nbefore\x00after \u00e9t\u00e9\n",
        "nul-base64.eml": head % "nul" + "Content-Type: text/plain; charset=koi8-r\n"
                          "Content-Transfer-Encoding: base64\n\n"
                          + base64.encodebytes("\u0430\u0431\x00\u0432 tail\n".encode("koi8-r")).decode(),
    }
    paths = []
    for name, text in sorted(messages.items()):
        paths.append(os.path.join(folder, name))
        with open(paths[-1], "w", encoding="utf-8") as f:
            f.write(text)
    return paths

def comparable(text):
    """Text with LF line ends, without trailing blanks and final line ends."""
    return "\n".join(line.rstrip() for line in text.replace("\r\n", "\n").split("\n")).rstrip("\n")

def stored_text(stored, part, charset):
    """One of our part files as text: HTML behind its META line in the charset
    that line names, other bodies in UTF-8, files in the given charset."""
    if stored.startswith(META_LINE):
        header, _, stored = stored.partition(b"\n")
        charset = re.search(rb"charset=([^\"]*)", header).group(1).decode()
    elif part["type"] != PART_FILE:
        charset = "utf-8"
    try:
        return stored.decode(charset or "utf-8", errors="replace")
    except LookupError:
        return stored.decode("latin-1")

def containment_differences(path, ours, workdir):
    """Python's decoded leaf parts that are not found in our parts."""
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    mine = []
    for part in our_leaves(ours["record"]):
        with open(os.path.join(workdir, part["file"]), "rb") as f:
            mine.append((part, f.read()))
    out = []
    for index, leaf in enumerate((p for p in message.walk() if not p.is_multipart()), 1):
        data = leaf.get_payload(decode=True) or b""
        where = "leaf %d (%s, %d bytes)" % (index, leaf.get_content_type(), len(data))
        if not data and leaf.get_filename():
            # An empty file is still an attachment.
            if not any(part["name"] == leaf.get_filename() and not stored for part, stored in mine):
                out.append("%s: no empty part of ours is named %r" % (where, leaf.get_filename()))
            continue
        if not data.strip():
            continue
        if leaf.get_content_maintype() == "text":
            charset = leaf.get_content_charset() or "us-ascii"
            wanted = comparable(as_decoded(data, charset))
            if not any(wanted in comparable(stored_text(stored, part, charset)) for part, stored in mine):
                out.append("%s: its text is in none of our parts: %r" % (where, wanted[:120]))
        elif not any(stored == data for _, stored in mine):
            out.append("%s: no part of ours holds its bytes" % where)
    return out

def as_decoded(data, charset):
    try:
        return data.decode(charset, errors="replace")
    except LookupError:
        return data.decode("latin-1")

def compare_unusual(vl_parse, work, path):
    with tempfile.TemporaryDirectory(dir=work) as workdir:
        ours = run_json([vl_parse, "--keep", path, workdir + "/"])
        return [("leaves", d) for d in containment_differences(path, ours, workdir)]

def run_oracle(oracle, paths):
    """One oracle run for a whole corpus: one JSON line per message."""
    out = subprocess.run([sys.executable, oracle] + paths, check=True, capture_output=True)
    return [json.loads(line) for line in out.stdout.decode("utf-8").splitlines()]

def main():
    vl_parse, oracle, testdata, work = sys.argv[1:5]
    corpora = {"python-email": ("msg_", ".txt"), "mime-tools": ("", ".msg")}
    if not all(os.path.isdir(os.path.join(testdata, c)) for c in corpora):
        print("skipped: the corpora in %s are absent" % testdata)
        return 77
    failures = 0
    headers_checked = parts_checked = 0
    used = set()
    for corpus, (prefix, suffix) in corpora.items():
        folder = os.path.join(testdata, corpus)
        names = sorted(n for n in os.listdir(folder) if n.startswith(prefix) and n.endswith(suffix))
        paths = [os.path.join(folder, n) for n in names]
        oracle_dumps = run_oracle(oracle, paths)
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            compared = list(pool.map(lambda args: compare_message(vl_parse, work, *args),
                                     zip(paths, oracle_dumps)))
        for name, path, expected, (ours, differences) in zip(names, paths, oracle_dumps, compared):
            ref = os.path.splitext(path)[0] + ".ref"
            if os.path.exists(ref):
                differences += [("ref", d) for d in ref_differences(ref, ours)]
            parts_checked += 1
            if corpus == "python-email" and len(expected["parts"]) == 1:
                headers_checked += 1
                differences += list(header_differences(ours, expected).items())
            for field, detail in differences:
                reason = LENIENCIES.get((name, field))
                if reason:
                    used.add((name, field))
                    print("%s %s: allowed (%s)" % (name, field, reason))
                    continue
                failures += 1
                print("%s %s differs: %s" % (name, field, detail))
    with tempfile.TemporaryDirectory(dir=work) as generated:
        unusual = sorted(os.path.join(FIXTURES, n) for n in os.listdir(FIXTURES) if n.endswith(".eml"))
        unusual += generated_messages(generated)
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            compared = list(pool.map(lambda path: compare_unusual(vl_parse, work, path), unusual))
    for path, differences in zip(unusual, compared):
        for field, detail in differences:
            failures += 1
            print("%s %s differ: %s" % (os.path.basename(path), field, detail))
    for name, field in sorted(set(LENIENCIES) - used):
        failures += 1
        print("%s %s: listed as a leniency but read as Python reads it; drop the leniency" % (name, field))
    print("%d messages' parts, %d single-part messages' headers and %d unusual messages compared, "
          "%d unexplained differences" % (parts_checked, headers_checked, len(unusual), failures))
    return 1 if failures else 0

if __name__ == "__main__":
    sys.exit(main())
