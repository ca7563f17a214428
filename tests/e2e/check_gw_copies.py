#!/usr/bin/env python3
"""Checks that GroupWise items a job wrote into one mailbox are those of the
mailbox it read, both taken from one gwdump file.

    check_gw_copies.py <dump.json> calendar|tasks|book <source user> <target user>

calendar: the source's calendar entries (appointments and notes, sent ones
left out, a repeat of the entry before it left out) against the target's
appointments: subject, place, body, local start and end (a whole day from
midnight to midnight), attachment names (the HTML copy of the body left out)
and invitee names. tasks: every task of the source not sent, against the
tasks of the target's calendar: subject (a priority may follow), body, local
assigned and due dates. book: the source's frequent-contacts people and
groups against the target's, each once: names, addresses, the written
fields, and each group's members as the people they link. Prints each
difference; exit 1 when there is one.
"""
import datetime
import json
import sys

TIME = "%Y-%m-%d %H:%M:%S"


def user(dump, uid):
    return next(u for u in dump["users"] if u["id"] == uid)["mailbox"]


def folder(mailbox, name):
    return next((f for f in mailbox.get("folders", []) if f["name"] == name), {})


def all_items(mailbox):
    def walk(folders):
        for f in folders:
            yield from f.get("items", [])
            yield from walk(f.get("folders", []))
    return list(walk(mailbox.get("folders", [])))


def whole_day(start, end):
    if start.time() != datetime.time(0) or end.time() != datetime.time(0):
        return start, end
    return start, max(end, start + datetime.timedelta(days=1))


def calendar_entry(item):
    start = datetime.datetime.strptime(item["start"], TIME)
    end = datetime.datetime.strptime(item.get("end", item["start"]), TIME)
    if item["class"] == "GW.MESSAGE.NOTE" or ((end - start).total_seconds() % 86400 == 0 and start.time() == datetime.time(0)):
        start, end = whole_day(start.replace(hour=0, minute=0, second=0), end)
    names = [r.get("name") or r.get("email", "") for r in item.get("recipients", [])]
    return (item.get("subject", ""), item.get("place", ""), item.get("body", ""), start.strftime(TIME),
            end.strftime(TIME), [a["name"] for a in item.get("attachments", []) if a["name"] != "text.htm"], names)


def calendars(dump, source, target):
    seen, want = None, []
    for item in folder(user(dump, source), "Calendar").get("items", []):
        if item.get("class") not in ("GW.MESSAGE.APPOINTMENT", "GW.MESSAGE.NOTE") or item.get("box_type") == 2:
            continue
        key = (item.get("subject"), item.get("start"), item.get("end"))
        if key != seen:
            want.append(calendar_entry(item))
        seen = key
    got = [calendar_entry(i) for i in folder(user(dump, target), "Calendar").get("items", [])
           if i.get("class") == "GW.MESSAGE.APPOINTMENT"]
    return compare(sorted(want), sorted(got))


def task_entry(item):
    return (item.get("subject", ""), item.get("body", ""), item.get("start", ""), item.get("due", ""))


def tasks(dump, source, target):
    want = [task_entry(i) for i in all_items(user(dump, source))
            if i.get("class") == "GW.MESSAGE.TASK" and i.get("box_type") != 2]
    got = [task_entry(i) for i in folder(user(dump, target), "Calendar").get("items", [])
           if i.get("class") == "GW.MESSAGE.TASK"]
    problems = []
    if len(want) != len(got):
        problems.append(f"{len(got)} tasks written, {len(want)} read")
    for w, g in zip(sorted(want), sorted(got)):
        if not g[0].startswith(w[0]) or g[1:] != w[1:]:
            problems.append(f"task {g} is not {w}")
    return problems


def address(text):
    if "<" in text and "@" in text:
        return text[text.index("<") + 1:].split(">")[0]
    return text.split(":", 1)[-1]


def book(dump, source, target):
    def entries(uid):
        books = user(dump, uid).get("address_books", [])
        return next(b for b in books if b["name"] == "Frequent Contacts").get("entries", [])
    def person(e):
        fields = e.get("fields", {})
        first, last = fields.get("First Name", ""), fields.get("Last Name", "") or fields.get("Name", "")
        return (first, last, address(e.get("email", "")), fields.get("Organization", ""),
                fields.get("Comments", ""))
    def view(items):
        people = [person(e) for e in items if e.get("type", 1) == 1 and e.get("email")]
        groups = [(e["name"], sorted(address(items[m - 1].get("email", "")) for m in e.get("members", [])))
                  for e in items if e.get("type") == 4]
        return sorted(people), sorted(groups)
    want, got = view(entries(source)), view(entries(target))
    return compare(want[0], got[0]) + compare(want[1], got[1])


def compare(want, got):
    problems = []
    if len(want) != len(got):
        problems.append(f"{len(got)} written, {len(want)} read")
    for w, g in zip(want, got):
        if w != g:
            problems.append(f"written {g}\n   read {w}")
    return problems


def main():
    dump = json.load(open(sys.argv[1], encoding="utf-8"))
    check = {"calendar": calendars, "tasks": tasks, "book": book}[sys.argv[2]]
    problems = check(dump, sys.argv[3], sys.argv[4])
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
