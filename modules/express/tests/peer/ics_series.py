#!/usr/bin/env python3
"""python3-icalendar's reading of the series in a calendar text on standard
input: per VEVENT master with an RRULE, a line "series UID START END", then
one line per changed occurrence "changed UID ORIGINAL START END", per
cancelled occurrence or EXDATE value "deleted UID ORIGINAL". Times are UTC,
"YYYY-MM-DD HH:MM:SS"; lines are sorted.
"""
import datetime
import sys

import icalendar


def utc(value):
    if isinstance(value, datetime.datetime) and value.tzinfo is not None:
        value = value.astimezone(datetime.timezone.utc)
    return value.strftime("%Y-%m-%d %H:%M:%S")


def main():
    calendars = icalendar.Calendar.from_ical(sys.stdin.buffer.read(), multiple=True)
    events = [c for calendar in calendars for c in calendar.walk() if c.name == "VEVENT"]
    masters = {str(e["UID"]) for e in events if "RRULE" in e and "RECURRENCE-ID" not in e}
    lines = []
    for event in events:
        uid = str(event["UID"])
        if uid not in masters:
            continue
        start, end = utc(event["DTSTART"].dt), utc(event["DTEND"].dt)
        if "RECURRENCE-ID" not in event:
            lines.append("series %s %s %s" % (uid, start, end))
            exdates = event.get("EXDATE", [])
            for group in exdates if isinstance(exdates, list) else [exdates]:
                for value in group.dts:
                    lines.append("deleted %s %s" % (uid, utc(value.dt)))
        elif str(event.get("STATUS", "")).upper() == "CANCELLED":
            lines.append("deleted %s %s" % (uid, utc(event["RECURRENCE-ID"].dt)))
        else:
            lines.append("changed %s %s %s %s" % (uid, utc(event["RECURRENCE-ID"].dt), start, end))
    print("\n".join(sorted(lines)))


main()
