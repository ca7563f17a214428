#!/usr/bin/env python3
"""Compares mapidump's JSON of a personal folders file with what pffexport -d
(pff-tools, an independent reader over the same file format) wrote of it:
the folders below the top of the personal folders and their item counts,
every value of every item (named ones by their number), the recipients, the
attachments, their data bytes and embedded items.

usage: compare_pffexport.py <mapidump.json> <pffexport .export directory>
Exit 0 when they agree, 1 with the differences listed otherwise."""
import datetime
import json
import os
import re
import struct
import sys

# Values mapidump leaves out because a store derives them itself.
DERIVED = {0x0FFF, 0x0FF9, 0x0E09, 0x0FFE, 0x0E1B, 0x0E02, 0x0E03, 0x0E04, 0x3008,
           0x3000, 0x0E21, 0x0E20, 0x3601, 0x3602, 0x360A}
FIXED = {0x0002: ("<h", 2), 0x0003: ("<i", 4), 0x0004: ("<f", 4), 0x0005: ("<d", 8), 0x0007: ("<d", 8),
         0x0006: ("<q", 8), 0x0014: ("<q", 8)}
KEPT = set(FIXED) | {0x000B, 0x0040, 0x0048, 0x001E, 0x001F, 0x0102, 0x1003, 0x101E, 0x101F, 0x1102}
ITEM_DIR = re.compile(r"^[A-Za-z]+\d{5}$")

problems = []


def parse_values(path):
    """The entries of an ItemValues.txt: a list of sets, each a list of
    (entry type, value type, maps-to number or None, bytes)."""
    sets = {}
    current = None
    hexdump = []

    def flush():
        if current is not None:
            current["data"] = bytes(hexdump)
            sets.setdefault(current["set"], []).append(current)

    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("Set:"):
                flush()
                current = {"set": int(line.split()[-1]), "maps": None}
                hexdump = []
            elif current is None:
                continue
            elif line.startswith("Entry type:"):
                current["entry"] = int(line.split()[-1], 16)
            elif line.startswith("Value type:"):
                current["type"] = int(line.split()[-1], 16)
            elif line.startswith("Maps to entry type:"):
                current["maps"] = int(line.split()[-1], 16)
            elif re.match(r"^0x[0-9a-f]{8}: ", line):
                hexdump.extend(int(b, 16) for b in line[12:61].split())
    flush()
    return [sets[k] for k in sorted(sets)]


def filetime(raw):
    ticks = struct.unpack("<Q", raw)[0]
    seconds, fraction = divmod(ticks, 10 ** 7)
    moment = datetime.datetime(1601, 1, 1) + datetime.timedelta(seconds=seconds)
    return moment.strftime("%Y-%m-%dT%H:%M:%S") + (".%07d" % fraction if fraction else "") + "Z"


def utf16(raw):
    return raw.decode("utf-16-le", errors="replace").split("\0")[0]


def multi(raw):
    count = struct.unpack_from("<I", raw)[0]
    offsets = list(struct.unpack_from("<%dI" % count, raw, 4)) + [len(raw)]
    return [raw[offsets[k]:offsets[k + 1]] for k in range(count)]


def expected(entry):
    """The JSON value mapidump gives an entry, or None for a type it does not keep."""
    t, raw = entry["type"], entry["data"]
    if t not in KEPT:
        return None
    if t in FIXED:
        return struct.unpack(FIXED[t][0], raw)[0]
    if t == 0x000B:
        return any(raw)
    if t == 0x0040:
        return filetime(raw)
    if t == 0x0048:
        d1, d2, d3 = struct.unpack_from("<IHH", raw)
        return "{%08X-%04X-%04X-%s-%s}" % (d1, d2, d3, raw[8:10].hex().upper(), raw[10:16].hex().upper())
    if t == 0x001E:
        return raw.split(b"\0")[0].decode("cp1252", errors="replace")
    if t == 0x001F:
        text = utf16(raw)
        if entry["entry"] == 0x0037 and text.startswith("\x01"):
            text = text[2:]  # the subject's prefix marker
        return text
    if t == 0x0102:
        return raw.hex().upper()
    if t == 0x1003:
        return list(struct.unpack("<%di" % (len(raw) // 4), raw))
    parts = multi(raw)
    if t == 0x101F:
        return [utf16(p) for p in parts]
    if t == 0x101E:
        return [p.split(b"\0")[0].decode("cp1252", errors="replace") for p in parts]
    return [p.hex().upper() for p in parts]


def same(a, b):
    if isinstance(a, float) or isinstance(b, float):
        return isinstance(a, (int, float)) and isinstance(b, (int, float)) and abs(a - b) <= 1e-6 * max(1, abs(a))
    return a == b


def compare_values(where, entries, props, table_row=False):
    """Every kept value pffexport shows is in props with the same value, and
    props holds nothing more. A table row (pffexport's attachments) holds a
    cell for every column, so only the cells the object has are compared."""
    seen = set()
    for e in entries:
        if e["entry"] < 0x8000 and e["entry"] in DERIVED | ({0x67F2, 0x67F3} if table_row else set()):
            continue
        want = expected(e)
        if want is None:
            continue
        if e["entry"] < 0x8000:
            key = "0x%04X%04X" % (e["entry"], e["type"])
        else:
            suffix = "/id:0x%04X/0x%04X" % (e["maps"] or 0, e["type"])
            keys = [k for k in props if k.endswith(suffix)] if e["maps"] is not None else []
            key = keys[0] if keys else "named %#x/%#x" % (e["maps"] or 0, e["type"])
        seen.add(key)
        got = props.get(key)
        if isinstance(got, dict):
            continue  # an entry id mapidump names by its folder
        if got is None and table_row:
            continue
        if got is None:
            problems.append("%s: %s is missing (pffexport: %r)" % (where, key, want))
        elif not same(got, want):
            problems.append("%s: %s is %r, pffexport %r" % (where, key, got, want))
    for key in ([] if table_row else props):
        if key not in seen:
            problems.append("%s: %s is not in pffexport's values" % (where, key))


def compare_item(where, item_dir, message):
    sets = parse_values(os.path.join(item_dir, "ItemValues.txt"))
    compare_values(where, sets[0] if sets else [], message.get("props", {}))
    recipients_dir = os.path.join(item_dir, "Recipients")
    rsets = parse_values(os.path.join(recipients_dir, "ItemValues.txt")) if os.path.isdir(recipients_dir) else []
    if len(rsets) != len(message.get("recipients", [])):
        problems.append("%s: %d recipients, pffexport %d" % (where, len(message.get("recipients", [])), len(rsets)))
    for k, (entries, row) in enumerate(zip(rsets, message.get("recipients", []))):
        compare_values("%s recipient %d" % (where, k), entries, row)
    attach_dir = os.path.join(item_dir, "Attachments")
    asets = parse_values(os.path.join(attach_dir, "ItemValues.txt")) if os.path.isdir(attach_dir) else []
    ours = message.get("attachments", [])
    if len(asets) != len(ours):
        problems.append("%s: %d attachments, pffexport %d" % (where, len(ours), len(asets)))
    for k, (entries, attachment) in enumerate(zip(asets, ours)):
        name = "%s attachment %d" % (where, k)
        compare_values(name, entries, attachment["props"], table_row=True)
        one = os.path.join(attach_dir, "Attachment%05d" % (k + 1))
        inner = [d for d in sorted(os.listdir(one)) if ITEM_DIR.match(d) and os.path.isdir(os.path.join(one, d))] \
            if os.path.isdir(one) else []
        if inner:
            if "embedded" not in attachment:
                problems.append("%s: no embedded message" % name)
            else:
                compare_item(name + " embedded", os.path.join(one, inner[0]), attachment["embedded"])
        elif os.path.isdir(one):
            files = [f for f in os.listdir(one) if os.path.isfile(os.path.join(one, f))]
            data = attachment["props"].get("0x37010102", "")
            if files and open(os.path.join(one, files[0]), "rb").read().hex().upper() != data:
                problems.append("%s: data differs from pffexport's file %s" % (name, files[0]))


def fingerprint(values):
    """What tells the items of a folder apart: search key, class, subject."""
    return tuple(values.get(k) for k in ("0x300B0102", "0x001A001F", "0x0037001F"))


def compare_folder(where, folder_dir, folder):
    items = sorted(d for d in os.listdir(folder_dir) if ITEM_DIR.match(d))
    if len(items) != len(folder["messages"]):
        problems.append("%s: %d items, pffexport %d" % (where, len(folder["messages"]), len(items)))
    ours = {fingerprint(m["props"]): m for m in folder["messages"]}
    for name in items:
        sets = parse_values(os.path.join(folder_dir, name, "ItemValues.txt"))
        theirs = {"0x%04X%04X" % (e["entry"], e["type"]): expected(e) for e in (sets[0] if sets else [])}
        message = ours.get(fingerprint(theirs))
        if message is None:
            problems.append("%s/%s: no item of ours has its search key, class and subject" % (where, name))
        else:
            compare_item("%s/%s" % (where, name), os.path.join(folder_dir, name), message)
    subfolders = sorted(d for d in os.listdir(folder_dir)
                        if os.path.isdir(os.path.join(folder_dir, d)) and not ITEM_DIR.match(d))
    ours = sorted(f["name"] for f in folder["folders"])
    if subfolders != ours:
        problems.append("%s: folders %r, pffexport %r" % (where, ours, subfolders))
    for f in folder["folders"]:
        if f["name"] in subfolders:
            compare_folder(where + "/" + f["name"], os.path.join(folder_dir, f["name"]), f)


def main():
    dump = json.load(open(sys.argv[1], encoding="utf-8"))
    top = os.path.join(sys.argv[2], "Top of Personal Folders")
    compare_folder("Top of Personal Folders", top, {"messages": [], "folders": dump["folders"]})
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
