#!/usr/bin/env python3
"""Compares the contacts, lists and tasks of two ews-mock mailbox dumps.

Usage: compare_ews_items.py SOURCE.json TARGET.json
Each item's properties are read with Python's XML parser into fields: an
element's text by its name, an entry's by its key (and child), list members
as "name <address>". The fields both sides carry must agree; every source
item must have a target item of the same kind and subject or name, and the
target must hold no more items than the source. Prints each difference;
exits 1 on any.
"""
import json, sys
import xml.etree.ElementTree as ET

T = "http://schemas.microsoft.com/exchange/services/2006/types"
FIELDS = {"Subject", "GivenName", "MiddleName", "Surname", "CompanyName", "AssistantName", "Department",
          "JobTitle", "Manager", "BusinessHomePage", "Importance", "Status", "PercentComplete", "StartDate",
          "DueDate", "Sensitivity", "DisplayName", "Body"}

def fields(item):
    root = ET.fromstring('<t:X xmlns:t="%s">%s</t:X>' % (T, item["properties"]))
    out, members = {}, []
    for el in root.iter():
        name = el.tag.split("}")[-1]
        if name in FIELDS and el.text and el.text.strip():
            out[name] = el.text.strip()
        elif name == "Entry":
            key = el.get("Key")
            children = list(el)
            if not children and el.text:
                out[key] = el.text.strip()
            for c in children:
                out[key + "." + c.tag.split("}")[-1]] = (c.text or "").strip()
        elif name == "String":
            out.setdefault("Categories", []).append(el.text)
        elif name == "Mailbox":
            get = lambda n: (el.findtext("{%s}%s" % (T, n)) or "").strip()
            members.append("%s <%s>" % (get("Name"), get("EmailAddress")))
    if members:
        out["Members"] = sorted(members)
    return out

def items(path):
    dump = json.load(open(path))
    return [(i["element"], fields(i)) for i in dump["items"] if i["element"]]

source, target = items(sys.argv[1]), items(sys.argv[2])
faults = []
if len(target) != len(source):
    faults.append("%d items became %d" % (len(source), len(target)))
for kind, s in source:
    title = s.get("Subject") or s.get("DisplayName") or s.get("Surname")
    match = [t for k, t in target if t.get("Subject") == s.get("Subject") and t.get("Surname") == s.get("Surname")
             and (kind == k or {kind, k} <= {"DistributionList", "Item"})]
    if not match:
        faults.append("missing in target: %s %r" % (kind, title))
        continue
    for key, value in s.items():
        if match[0].get(key) != value:
            faults.append("%r: %s %r became %r" % (title, key, value, match[0].get(key)))
print("\n".join(faults) if faults else "%d items agree" % len(source))
sys.exit(1 if faults else 0)
