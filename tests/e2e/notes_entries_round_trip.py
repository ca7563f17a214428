#!/usr/bin/env python3
"""Contacts, lists, tasks and a repeating calendar entry of the test system
for the round trip through Notes, and the field-by-field comparison of what
comes back.

  notes_entries_round_trip.py seed DIR       writes DIR/Contacts/*.json,
                                             DIR/Tasks/*.json and
                                             DIR/Calendar/*.json (test system
                                             records, docs/seed-json.md)
  notes_entries_round_trip.py check SRC OUT ZONE
                                             compares each record under SRC
                                             with the one read back under
                                             OUT by jobs run in the zone
                                             ZONE; prints each difference,
                                             exit 1 on any

Only the differences of NOT_KEPT are expected: fields a Notes person, group
or to-do has no place for, or that the Notes readers and writers map.
"""
import json
import os
import sys
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

NOTES3 = "First line of the notes\nsecond line – ünïcödé\nthird line 終わり"

CONTACTS = [
    {"FirstName": "Zoë", "LastName": "Ångström-Éclair", "MiddleName": "B", "DisplayName": "Zoë B Ångström-Éclair",
     "NamePrefix": "Dr.",
     "Suffix": "Jr.", "Company": "Société Générale", "Department": "Forschung & Entwicklung",
     "Email": "zoe@acme.example", "Email2": "zoe.private@example.org", "Email3": "z.ae@example.net",
     "BusinessPhone": "+49 30 1234-0", "HomePhone": "+49 30 555 01", "MobilePhone": "+49 171 000 111",
     "BusinessFax": "+49 30 1234-99",
     "BusinessStreet": "Müllerstraße 12", "BusinessStreet2": "Haus B", "BusinessCity": "München",
     "BusinessState": "Bayern", "BusinessPostalCode": "80331", "BusinessCountry": "Deutschland",
     "HomeStreet": "Wienerbergstraße 5", "HomeStreet2": "Stiege 2, Appartement 5", "HomeCity": "Wien",
     "HomeState": "Wien", "HomePostalCode": "1100",
     "HomeCountry": "Österreich", "Birthday": "4/23/1980", "WebPage": "https://zoe.example.org/",
     "Categories": "Kunden;VIP", "notes": NOTES3},
    {"FirstName": "Ann", "LastName": "O'Brien", "Company": "O'Brien & Sons",
     "Email": "ann.obrien@example.ie", "Email2": "ann@obrien.example", "Email3": "a.ob@example.com",
     "BusinessPhone": "+353 1 234 5678", "HomePhone": "+353 1 765 4321", "MobilePhone": "+353 87 123 4567",
     "BusinessFax": "+353 1 234 5679", "BusinessStreet": "1 Grafton St", "BusinessCity": "Dublin",
     "BusinessCountry": "Ireland", "HomeStreet": "22 Howth Rd", "HomeCity": "Howth", "HomeCountry": "Ireland",
     "OtherStreet": "The Old Mill", "OtherStreet2": "Unit 3", "OtherCity": "Cork", "OtherState": "Munster",
     "OtherPostalCode": "T12 X1", "OtherCountry": "Ireland",
     "Birthday": "12/1/1975", "WebPage": "http://obrien.example/", "Categories": "Work;Friends;Golf",
     "notes": "Call before noon\nprefers e-mail\nIrish desk"},
    {"FirstName": "Jürgen", "LastName": "Müller-Lüdenscheidt", "Email": "jml@example.de",
     "Email2": "juergen@example.de", "Email3": "jm@example.com", "BusinessPhone": "+49 2351 1",
     "HomePhone": "+49 2351 2", "MobilePhone": "+49 160 3", "BusinessFax": "+49 2351 4",
     "BusinessStreet": "Sauerfelder Str. 1", "BusinessCity": "Lüdenscheid", "HomeStreet": "Am Hang 3",
     "HomeStreet2": "Altenaer Hof", "HomeCity": "Altena", "Birthday": "2/29/1984",
     "WebPage": "https://jml.example.de/",
     "Categories": "Kunden;Lieferanten", "notes": "Erste Zeile\nzweite Zeile\ndritte Zeile"},
    {"FirstName": "太郎", "LastName": "山田", "DisplayName": "山田 太郎", "Company": "株式会社サンプル",
     "Email": "taro@example.jp",
     "Email2": "yamada@example.jp", "Email3": "t.y@example.com", "BusinessPhone": "+81 3 1234 5678",
     "HomePhone": "+81 3 8765 4321", "MobilePhone": "+81 90 1234 5678", "BusinessFax": "+81 3 1234 5679",
     "BusinessStreet": "千代田区丸の内1-1", "BusinessCity": "東京", "HomeStreet": "港区六本木6-10",
     "HomeStreet2": "302号室", "HomeCity": "東京", "Birthday": "7/7/1990", "WebPage": "https://example.jp/taro",
     "Categories": "取引先;VIP", "notes": "一行目\n二行目\n三行目"},
    {"FirstName": "Αθηνά", "LastName": "Παπαδοπούλου", "Email": "athina@example.gr",
     "Email2": "a.pap@example.gr", "Email3": "athina@example.com", "BusinessPhone": "+30 21 0123 4567",
     "HomePhone": "+30 21 0765 4321", "MobilePhone": "+30 69 1234 5678", "BusinessFax": "+30 21 0123 4568",
     "BusinessStreet": "Οδός Ερμού 10", "BusinessCity": "Αθήνα", "HomeStreet": "Οδός Πατησίων 5",
     "HomeCity": "Αθήνα", "Birthday": "3/25/1985", "WebPage": "https://example.gr/athina",
     "Categories": "Πελάτες;Φίλοι", "notes": "Πρώτη γραμμή\nδεύτερη γραμμή\nτρίτη γραμμή"},
    {"FirstName": "小明", "LastName": "王", "DisplayName": "王小明", "Company": "示例有限公司",
     "Email": "wang@example.cn", "BusinessStreet": "朝阳区建国路1号", "BusinessStreet2": "A座 1001室",
     "BusinessCity": "北京", "HomeStreet": "海淀区中关村2号", "HomeStreet2": "3单元", "HomeCity": "北京",
     "notes": "第一行\n第二行"},
    {"FirstName": "민준", "LastName": "김", "MiddleName": "영", "DisplayName": "김민준", "Company": "예시 주식회사",
     "Email": "minjun@example.kr", "HomeStreet": "강남대로 1", "HomeStreet2": "101동 202호", "HomeCity": "서울",
     "notes": "첫 줄\n둘째 줄"},
    # Notes of 21,500 characters, a 254-character address (the most RFC 5321
    # allows) and a company name of 400 characters: each arrives whole.
    {"FirstName": "Lena", "LastName": "Long", "Email": "l" * 64 + "@" + "o" * 184 + ".test",
     "Company": ("Long & Company " * 27)[:400], "Categories": "Kunden",
     "notes": "\n".join("Line %d of a long note, kept whole" % n for n in range(1, 700))[:21500]},
]

LISTS = [
    {"ApptTitle": "Projektteam München", "notes": "Alle am Projekt Beteiligten\nauch Externe",
     "members": [("Zoë Ångström-Éclair", "zoe@acme.example"), ("Ann O'Brien", "ann.obrien@example.ie"),
                 ("Outside Person", "outside@elsewhere.example")]},
    {"ApptTitle": "取引先リスト", "notes": "取引先の一覧",
     "members": [("山田 太郎", "taro@example.jp"), ("王小明", "wang@example.cn"), ("김민준", "minjun@example.kr"),
                 ("Gast Außenstehend", "gast@fremd.example")]},
]

TASKS = [
    {"ApptTitle": "Task 1 timed – Angebot prüfen", "StartDate": "2026-03-02T09:00:00Z",
     "EndDate": "2026-03-04T17:00:00Z", "Priority": 2, "Importance": 2, "TaskStatus": 2, "entry_type": 1,
     "percent": 50, "Reminder": 1, "ReminderTime": "2026-03-04T16:30:00Z", "Categories": "Kunden;VIP",
     "notes": "Task 1 notes\nsecond line\nthird line"},
    {"ApptTitle": "Task 2 whole day", "StartDate": "2026-03-05T00:00:00Z", "EndDate": "2026-03-05T00:00:00Z",
     "AllDay": 1, "Priority": 1, "Importance": 1, "TaskStatus": 1, "entry_type": 0, "percent": 0,
     "notes": "Whole day\nno time of day\nend"},
    {"ApptTitle": "Task 3 completed", "StartDate": "2026-02-02T08:00:00Z", "EndDate": "2026-02-03T08:00:00Z",
     "CompleteDate": "2026-02-03T07:00:00Z", "Priority": 1, "Importance": 1, "TaskStatus": 3, "entry_type": 2,
     "percent": 100, "notes": "Done\nand dusted\nfinally"},
    {"ApptTitle": "Task 4 weekly", "StartDate": "2026-03-02T10:00:00Z", "EndDate": "2026-03-02T11:00:00Z",
     "Priority": 1, "Importance": 1, "TaskStatus": 1, "entry_type": 0, "percent": 0,
     "Recur_Type": 5, "Interval": 1, "DaysOfWeek": 2, "EndType": 0, "Occurrences": 4,
     "notes": "Every Monday\nfour times\nthen stop"},
    {"ApptTitle": "Task 5 reminder two days ahead", "StartDate": "2026-03-09T09:00:00Z",
     "EndDate": "2026-03-12T15:00:00Z", "Priority": 0, "Importance": 0, "TaskStatus": 2, "entry_type": 1,
     "percent": 25, "Reminder": 1, "ReminderTime": "2026-03-10T15:00:00Z", "Categories": "Privat",
     "notes": "Low priority\nreminder on the 10th\nok"},
    {"ApptTitle": "Task 6 waiting on someone", "StartDate": "2026-03-16T09:00:00Z",
     "EndDate": "2026-03-20T17:00:00Z", "Priority": 1, "Importance": 1, "TaskStatus": 4, "entry_type": 1,
     "percent": 75, "notes": "Waiting for\nthe supplier\nto answer"},
]

# A weekly entry (in UTC, whatever the job's zone) with a moved occurrence of
# its own title and place and one of its own place only.
SERIES = {"ObjectType": 2, "ApptType": 0, "ApptTitle": "Jour fixe", "Location": "Raum 1",
          "StartDate": "2026-03-02T09:00:00Z", "EndDate": "2026-03-02T10:00:00Z",
          "TimeZoneName": "(UTC) Coordinated Universal Time",
          "Recur_Type": 5, "Interval": 1, "DaysOfWeek": 2, "EndType": 0, "Occurrences": 4,
          "breakouts": [{"type": "changed", "orig": "2026-03-09T09:00:00Z", "start": "2026-03-10T13:00:00Z",
                         "end": "2026-03-10T14:00:00Z", "subject": "Jour fixe – verschoben",
                         "location": "Raum Ölberg"},
                        {"type": "changed", "orig": "2026-03-16T09:00:00Z", "start": "2026-03-16T09:00:00Z",
                         "end": "2026-03-16T10:00:00Z", "subject": "", "location": "Café am Eck"}]}

# Fields the comparison leaves out, and why.
NOT_KEPT = {
    "contact": {},
    "task": {
        "percent": "a Notes to-do keeps its state, not a percentage: in progress reads 50, "
                   "not started 0, complete 100",
        "TaskStatus": "a Notes to-do's state is one of not started, in progress and complete; "
                      "waiting reads as in progress",
        "Importance": "a Notes to-do has one importance for priority and importance",
        "Recur_Type": "the task reader hands a repeating to-do on as one task per occurrence",
        "Interval": "as Recur_Type", "DaysOfWeek": "as Recur_Type", "EndType": "as Recur_Type",
        "Occurrences": "as Recur_Type",
        "AllDay": "a Notes to-do has no whole-day mark: its dates are date and time",
    },
}
# Compared on their own below.
APART = {"notes", "ReminderTime"}
# What a cleared record holds besides 0: normal priority and importance, busy.
CLEARED = {"Priority": 1, "Importance": 1, "freetime": 2}


def part_text(text):
    return {"type": "text", "text": text}


def seed(directory):
    for folder in ("Contacts", "Tasks", "Calendar"):
        os.makedirs(os.path.join(directory, folder), exist_ok=True)
    for i, c in enumerate(CONTACTS, 1):
        record = {k: v for k, v in c.items() if k != "notes"}
        record.update({"ObjectType": 1, "entry_type": 0,
                       "DisplayName": c.get("DisplayName", c["FirstName"] + " " + c["LastName"]),
                       "parts": [part_text(c["notes"])]})
        write(os.path.join(directory, "Contacts", "contact-%d.json" % i), record)
    for i, l in enumerate(LISTS, 1):
        record = {"ObjectType": 1, "entry_type": 1, "ApptTitle": l["ApptTitle"],
                  "recipients": [{"name": n, "email": e, "type": "to"} for n, e in l["members"]],
                  "parts": [part_text(l["notes"])]}
        write(os.path.join(directory, "Contacts", "list-%d.json" % i), record)
    for i, t in enumerate(TASKS, 1):
        record = {k: v for k, v in t.items() if k != "notes"}
        record.update({"ObjectType": 3, "ApptType": 5, "parts": [part_text(t["notes"])]})
        write(os.path.join(directory, "Tasks", "task-%d.json" % i), record)
    write(os.path.join(directory, "Calendar", "series.json"), SERIES)


def write(path, record):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(record, f, ensure_ascii=False, indent=1)


def records(directory):
    """Every record below directory with its notes text."""
    out = []
    for root, _, files in os.walk(directory):
        for name in sorted(files):
            if not name.endswith(".json"):
                continue
            with open(os.path.join(root, name), encoding="utf-8") as f:
                record = json.load(f)
            texts = []
            for part in record.get("parts", []):
                if part.get("type") != "text":
                    continue
                if "text" in part:
                    texts.append(part["text"])
                else:
                    with open(os.path.join(root, part["file"]), encoding="utf-8") as f:
                        texts.append(f.read())
            record["notes"] = "".join(texts)
            out.append(record)
    return out


def lines(text):
    return [line.rstrip() for line in text.replace("\r\n", "\n").strip("\n").split("\n")]


def when(text):
    return datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=timezone.utc)


def categories(text):
    return sorted(c.strip() for c in (text or "").split(";") if c.strip())


class Comparison:
    def __init__(self):
        self.faults = []

    def fault(self, what, field, got, want):
        self.faults.append("%s: %s %r, written %r" % (what, field, got, want))

    def fields(self, what, kind, source, back, written):
        for field, value in written.items():
            if field in NOT_KEPT[kind] or field in APART:
                continue
            got = back.get(field)
            if field == "Categories":
                if categories(got) != categories(value):
                    self.fault(what, field, got, value)
            elif got != value and not (value == CLEARED.get(field, 0) and got is None):
                # (the test system writes no field that holds a cleared
                # record's value)
                self.fault(what, field, got, value)
        if lines(back.get("notes", "")) != lines(source["notes"]):
            self.fault(what, "notes", back.get("notes"), source["notes"])


def weekly_starts(task, zone):
    """The starts of a weekly task: the same wall time on the job's clock
    each week (a record without zone repeats in the job's)."""
    first = when(task["StartDate"]).astimezone(zone).replace(tzinfo=None)
    return [(first + timedelta(weeks=i)).replace(tzinfo=zone).astimezone(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
            for i in range(task["Occurrences"])]


def check_series(c, source, back):
    """Each changed occurrence of the series keeps its own title and place
    (read back by its start)."""
    what = "series " + source["ApptTitle"]
    found = [r for r in back if r.get("ApptTitle") == source["ApptTitle"]]
    if len(found) != 1:
        c.faults.append("%s: %d entries read back" % (what, len(found)))
        return
    by_start = {b.get("start"): b for b in found[0].get("breakouts", []) if b.get("type") == "changed"}
    for b in source["breakouts"]:
        got = by_start.get(b["start"])
        if got is None:
            c.fault(what, "changed occurrence at " + b["start"], None, b)
            continue
        for field in ("subject", "location"):
            if got.get(field, "") != b[field]:
                c.fault(what, "%s of the occurrence at %s" % (field, b["start"]), got.get(field), b[field])


def check(source_dir, out_dir, zone):
    back = records(out_dir)
    c = Comparison()
    contacts = {(r.get("FirstName"), r.get("LastName")): r for r in back
                if r.get("ObjectType") == 1 and r.get("entry_type", 0) == 0}
    lists = {r.get("ApptTitle"): r for r in back if r.get("ObjectType") == 1 and r.get("entry_type") == 1}
    tasks = {}
    for r in back:
        if r.get("ObjectType") == 3:
            tasks.setdefault(r.get("ApptTitle"), []).append(r)
    sources = records(source_dir)
    for s in sources:
        written = {k: v for k, v in s.items() if k not in ("ObjectType", "parts", "recipients")}
        if s["ObjectType"] == 2:
            check_series(c, s, [r for r in back if r.get("ObjectType") == 2])
        elif s["ObjectType"] == 1 and s["entry_type"] == 0:
            what = "contact %s %s" % (s["FirstName"], s["LastName"])
            r = contacts.get((s["FirstName"], s["LastName"]))
            if r is None:
                c.faults.append(what + ": not read back")
                continue
            c.fields(what, "contact", s, r, written)
        elif s["ObjectType"] == 1:
            what = "list " + s["ApptTitle"]
            r = lists.get(s["ApptTitle"])
            if r is None:
                c.faults.append(what + ": not read back")
                continue
            if lines(r.get("notes", "")) != lines(s["notes"]):
                c.fault(what, "description", r.get("notes"), s["notes"])
            got = [(m.get("name"), m.get("email")) for m in r.get("recipients", [])]
            want = [(m["name"], m["email"]) for m in s["recipients"]]
            if got != want:
                c.fault(what, "members", got, want)
        else:
            what = "task " + s["ApptTitle"]
            found = sorted(tasks.get(s["ApptTitle"], []), key=lambda t: t.get("StartDate", ""))
            if s.get("Recur_Type"):
                starts = [t.get("StartDate") for t in found]
                if starts != weekly_starts(s, zone):
                    c.fault(what, "occurrences", starts, weekly_starts(s, zone))
                found = found[:1]
            if len(found) != 1:
                c.faults.append("%s: %d tasks read back" % (what, len(found)))
                continue
            r = found[0]
            c.fields(what, "task", s, r, written)
            if s.get("ReminderTime"):
                # A reminder a day or more ahead is kept in whole days.
                ahead = when(s["EndDate"]) - when(s["ReminderTime"])
                if ahead >= timedelta(days=1):
                    ahead = timedelta(days=-(-ahead // timedelta(days=1)))
                want = (when(s["EndDate"]) - ahead).strftime("%Y-%m-%dT%H:%M:%SZ")
                if r.get("ReminderTime") != want or r.get("Reminder") != 1:
                    c.fault(what, "reminder", (r.get("Reminder"), r.get("ReminderTime")), (1, want))
    for fault in c.faults:
        print(fault)
    return 1 if c.faults else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "seed":
        seed(sys.argv[2])
    elif len(sys.argv) == 5 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2], sys.argv[3], ZoneInfo(sys.argv[4])))
    else:
        sys.exit(__doc__)
