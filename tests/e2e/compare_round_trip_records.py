#!/usr/bin/env python3
"""Compares the contacts, lists and tasks the test system sent into a target
with what came back, field by field.

Usage: compare_round_trip_records.py IN_DIR OUT_DIR ZONE CANNOT_HOLD
IN_DIR and OUT_DIR hold the test system's folders of JSON records (records
of the kind anywhere below OUT_DIR count). ZONE is the IANA zone the jobs
ran in. CANNOT_HOLD names the fields the target has no place for, as
"contact:F1,F2;list:F3;task:F4": those are not compared (a list holds none
of the contact's either). Contacts and lists pair by their names, tasks by
title; every other field the source record sets must come back equal: texts
as they are (categories as a set, a web page without a trailing slash,
birthdays and anniversaries as days),
notes line by line, list members as sets of names with addresses,
dates as instants, or for a whole-day task as the day whose midnight on the
job's clock lies nearest. A source record without its counterpart, or one
back that is not a source's, is a difference too. Prints each difference
and the count of items that agree; exits 1 on any difference.
"""
import json
import os
import sys
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

# Fields of the record that name it or that the test system sets itself.
IGNORED = {"ObjectType", "parts", "recipients", "breakouts", "AbookName", "UNID", "MessageId", "SourceSystem",
           "TargetSystem", "Gen", "FolderTotal", "CodePage", "ApptType", "EmailDisplayName", "Organizer",
           "SenderName", "CreateDate"}
DATES = {"StartDate", "EndDate", "CompleteDate", "ReminderTime", "RecurEnd"}
# Days a contact keeps as month/day/year, with or without leading zeros.
DAYS = {"Birthday", "Anniversary"}
# The numbers a record the test system leaves out holds: a cleared record's
# (0, but normal priority and importance, busy).
CLEARED = {"Priority": 1, "Importance": 1, "freetime": 2}


def records(root):
    """The JSON records below root, each with its notes text."""
    out = []
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(".json"):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                record = json.load(f)
            notes = ""
            for part in record.get("parts", []):
                if part.get("type") != "text":
                    continue
                if "text" in part:
                    notes += part["text"]
                elif "file" in part:
                    with open(os.path.join(folder, part["file"]), encoding="utf-8", errors="replace") as f:
                        notes += f.read()
            record["notes"] = notes
            out.append(record)
    return out


def key(record):
    if record.get("ObjectType") == 1 and record.get("entry_type") == 1:
        return ("list", record.get("ApptTitle", ""))
    if record.get("ObjectType") == 1:
        return ("contact", record.get("FirstName", ""), record.get("LastName", ""))
    return ("task", strip_priority(record.get("ApptTitle", "")))


def strip_priority(title):
    """A task title as it was before a reader added its priority to it."""
    at = title.rfind(" (priority ")
    return title[:at] if at >= 0 and title.endswith(")") else title


def instant(text):
    if len(text) == 10:
        return datetime.strptime(text, "%Y-%m-%d").replace(tzinfo=timezone.utc)
    return datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=timezone.utc)


def day(text):
    """A month/day/year text as its numbers; the text itself when it is none."""
    parts = text.split("/")
    return tuple(int(p) for p in parts) if len(parts) == 3 and all(p.isdigit() for p in parts) else text


def nearest_day(text, zone):
    local = instant(text).astimezone(zone)
    return (local + timedelta(hours=12) - timedelta(microseconds=1)).date()


def done(task):
    """Whether a task is finished, as readers mark it in one way or another."""
    return task.get("entry_type") == 2 or task.get("TaskStatus") == 3 or task.get("percent", 0) >= 100


def lines(text):
    return [line.rstrip() for line in text.replace("\r\n", "\n").strip("\n").split("\n")]


def compare(source, back, kind, zone, cannot):
    differences = []
    for field, want in source.items():
        if field in IGNORED or field in cannot:
            continue
        got = back.get(field, CLEARED.get(field, 0) if isinstance(want, int) else None)
        if field == "notes":
            same = lines(want) == lines(got or "")
        elif field == "Categories":
            same = set(filter(None, want.split(";"))) == set(filter(None, (got or "").split(";")))
        elif field in DAYS:
            same = day(want) == day(got or "")
        elif field == "WebPage":
            same = want.rstrip("/") == (got or "").rstrip("/")
        elif field == "ApptTitle" and kind == "task":
            same = want == strip_priority(got or "")
        elif field in DATES and source.get("AllDay") and kind == "task":
            same = got is not None and nearest_day(want, zone) == nearest_day(got, zone)
        elif field in DATES:
            same = got is not None and instant(want) == instant(got)
        else:
            same = want == got
        if not same:
            differences.append("%s: %r came back as %r" % (field, want, got))
    if kind == "task" and done(source) != done(back):
        differences.append("completed %s came back as %s" % (done(source), done(back)))
    if kind == "list":
        members = lambda r: sorted((m.get("name", ""), m.get("email", "").lower()) for m in r.get("recipients", []))
        if members(source) != members(back):
            differences.append("members %s came back as %s" % (members(source), members(back)))
    return differences


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    source_dir, back_dir, zone_name, cannot_text = sys.argv[1:]
    zone = ZoneInfo(zone_name)
    cannot = {}
    for group in filter(None, cannot_text.split(";")):
        kind, fields = group.split(":", 1)
        cannot[kind] = set(filter(None, fields.split(",")))
    cannot["list"] = cannot.get("list", set()) | cannot.get("contact", set())
    back = {}
    failed = False
    for record in records(back_dir):
        if key(record) in back:
            print("%s came back twice" % (key(record),))
            failed = True
        back[key(record)] = record
    agreed = {"contact": 0, "list": 0, "task": 0}
    for record in records(source_dir):
        k = key(record)
        if k not in back:
            print("%s did not come back" % (k,))
            failed = True
            continue
        differences = compare(record, back.pop(k), k[0], zone, cannot.get(k[0], set()))
        for d in differences:
            print("%s %s" % (k, d))
        failed = failed or bool(differences)
        if not differences:
            agreed[k[0]] += 1
    for k in back:
        print("%s came back but was not sent" % (k,))
        failed = True
    print("%d contacts and lists, %d tasks agree" % (agreed["contact"] + agreed["list"], agreed["task"]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
