#!/usr/bin/env python3
"""python3-icalendar's reading of a calendar file, one JSON line per VEVENT
or VTODO master (entries with a RECURRENCE-ID are left out): UID, UTC start
and end, and the first N starts of its RRULE (dateutil expands them; EXDATE
and RDATE are not applied). Floating times are taken as wall times of the
process zone (TZ), as the calendar reader takes them.

Usage: ics_entries.py N FILE...
Times print as YYYYMMDDTHHMMZ (seconds dropped), dates as YYYYMMDD. Each line
names its file; a file the reader stops on gives one line with its error.
"""
import datetime
import json
import sys

import icalendar
from dateutil import rrule, tz

FLOATING = tz.tzlocal()


def as_aware(value):
    if isinstance(value, datetime.datetime) and value.tzinfo is None:
        return value.replace(tzinfo=FLOATING)
    return value


def text(value):
    if value is None:
        return ""
    if isinstance(value, datetime.datetime):
        return as_aware(value).astimezone(datetime.timezone.utc).strftime("%Y%m%dT%H%MZ")
    if isinstance(value, datetime.date):
        return value.strftime("%Y%m%d")
    return ""


def entries(path, limit):
    with open(path, "rb") as handle:
        calendars = icalendar.Calendar.from_ical(handle.read(), multiple=True)
    for component in (c for calendar in calendars for c in calendar.walk()):
        if component.name not in ("VEVENT", "VTODO") or "RECURRENCE-ID" in component:
            continue
        start = component.get("DTSTART")
        start = start.dt if start is not None else None
        end = component.get("DTEND") or component.get("DUE")
        end = end.dt if end is not None else None
        if end is None and start is not None and "DURATION" in component:
            end = start + component.get("DURATION").dt
        occurrences = []
        rule = component.get("RRULE")
        if rule is not None and start is not None and limit > 0:
            # A floating series repeats on wall times, its UNTIL one too.
            base = start if isinstance(start, datetime.datetime) else \
                datetime.datetime.combine(start, datetime.time())
            try:
                expanded = rrule.rrulestr(rule.to_ical().decode(), dtstart=base)
                for when in expanded:
                    occurrences.append(text(when if isinstance(start, datetime.datetime) else when.date()))
                    if len(occurrences) >= limit:
                        break
            except (ValueError, TypeError) as error:
                occurrences = ["error: %s" % error]
        yield {"uid": str(component.get("UID", "")), "start": text(start), "end": text(end),
               "occurrences": occurrences}


def main():
    limit = int(sys.argv[1])
    for path in sys.argv[2:]:
        try:
            found = list(entries(path, limit))
        except (ValueError, KeyError, TypeError) as error:
            print(json.dumps({"file": path, "error": "%s: %s" % (type(error).__name__, error)}))
            continue
        for entry in found:
            entry["file"] = path
            print(json.dumps(entry))


if __name__ == "__main__":
    main()
