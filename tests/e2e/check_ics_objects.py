#!/usr/bin/env python3
"""Checks iCalendar objects with python3-icalendar: each file is one whole
VCALENDAR with VERSION, at least one VEVENT with DTSTART, and a VTIMEZONE
for every TZID its events name. Prints "N calendars parse" or the faults."""
import sys

from icalendar import Calendar


def faults_of(path):
    with open(path, "rb") as f:
        calendar = Calendar.from_ical(f.read())
    faults = []
    if calendar.name != "VCALENDAR" or "VERSION" not in calendar:
        faults.append("not a VCALENDAR with VERSION")
    zones = {str(z.get("TZID")) for z in calendar.walk("VTIMEZONE")}
    events = calendar.walk("VEVENT")
    if not events:
        faults.append("no VEVENT")
    for event in events:
        start = event.get("DTSTART")
        if start is None:
            faults.append("VEVENT without DTSTART")
            continue
        tzid = start.params.get("TZID")
        if tzid and str(tzid) not in zones:
            faults.append("TZID %s without VTIMEZONE" % tzid)
    return faults


def main():
    bad = 0
    for path in sys.argv[1:]:
        for fault in faults_of(path):
            print("%s: %s" % (path, fault))
            bad += 1
    if bad:
        return 1
    print("%d calendars parse" % len(sys.argv[1:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
