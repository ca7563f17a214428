#!/usr/bin/env python3
"""Compares the fields of each entry of a migrated calendar file with its
source's, as python3-icalendar reads both files. Entries are matched by UID,
changed occurrences by UID and the instant their RECURRENCE-ID names.

Compared: SUMMARY, LOCATION, DESCRIPTION (CR LF and LF alike), start and
end (UTC instants; whole days as dates), CLASS (public or not), PRIORITY as
high (1-4), normal (5, or none in the output) or low (6-9) where the source
gives one (without one the calendar reader's default stands), the alarms (each trigger as its time
from the start, an absolute one and one related to the end taken from it), the ORGANIZER's address,
the attendees (address, PARTSTAT and ROLE, their defaults NEEDS-ACTION and
REQ-PARTICIPANT) and, of a changed occurrence, its start, end, SUMMARY and
LOCATION. The occurrences of a rule are for ical.js and python-dateutil to
compare.

Prints each difference; exits 1 on any, 2 on bad use.
    python3 ics_same_fields.py OUTPUT SOURCE...
"""
import sys
from datetime import date, datetime, timedelta, timezone

import icalendar


def moment(value):
    """A date as itself, a time as its UTC instant (a floating time as it
    stands)."""
    if isinstance(value, datetime):
        return value.astimezone(timezone.utc).isoformat() if value.tzinfo else value.isoformat()
    if isinstance(value, date):
        return value.isoformat()
    return None


def decoded(event, name):
    return event.decoded(name) if event.get(name) is not None else None


def text(event, name):
    value = event.get(name)
    return str(value).replace('\r\n', '\n') if value is not None else ''


def listed(event, name):
    value = event.get(name)
    if value is None:
        return []
    return value if isinstance(value, list) else [value]


def address(value):
    text_ = str(value)
    return text_[7:].lower() if text_.lower().startswith('mailto:') else text_.lower()


def priority(event):
    value = event.get('PRIORITY')
    if value is None:
        return None
    n = int(value)
    return 'high' if 1 <= n <= 4 else 'low' if 6 <= n <= 9 else 'normal'


def alarms(event, start):
    out = []
    for alarm in event.walk('VALARM'):
        trigger = decoded(alarm, 'TRIGGER')
        if isinstance(trigger, datetime) and isinstance(start, datetime):
            trigger = trigger - start
        elif alarm['TRIGGER'].params.get('RELATED', '').upper() == 'END' and start is not None:
            trigger = trigger + (end_of(event, start) - start)
        out.append(trigger.total_seconds() // 60 if isinstance(trigger, timedelta) else str(trigger))
    return sorted(out)


def end_of(event, start):
    """DTEND, else the start and DURATION, else what RFC 5545 gives an event
    without either: the day after a date, the start itself of a time."""
    end = decoded(event, 'DTEND')
    if end is not None or start is None:
        return end
    duration = decoded(event, 'DURATION')
    if duration is not None:
        return start + duration
    return start if isinstance(start, datetime) else start + timedelta(days=1)


def fields(event):
    start = decoded(event, 'DTSTART')
    end = end_of(event, start)
    out = {
        'SUMMARY': text(event, 'SUMMARY'),
        'LOCATION': text(event, 'LOCATION'),
        'start': moment(start),
        'end': moment(end),
    }
    if event.get('RECURRENCE-ID') is not None:
        return out
    out.update({
        'DESCRIPTION': text(event, 'DESCRIPTION'),
        'CLASS': 'public' if text(event, 'CLASS').upper() in ('', 'PUBLIC') else 'not public',
        'PRIORITY': priority(event),
        'alarms': alarms(event, start),
        'ORGANIZER': address(event.get('ORGANIZER')) if event.get('ORGANIZER') is not None else '',
        'attendees': sorted((address(a), str(a.params.get('PARTSTAT', 'NEEDS-ACTION')).upper(),
                             str(a.params.get('ROLE', 'REQ-PARTICIPANT')).upper()) for a in listed(event, 'ATTENDEE')),
    })
    return out


def entries(path):
    """Each VEVENT of the file by (UID, instant of its RECURRENCE-ID)."""
    with open(path, 'rb') as handle:
        calendars = icalendar.Calendar.from_ical(handle.read(), multiple=True)
    out = {}
    for calendar in calendars:
        for event in calendar.walk('VEVENT'):
            out[(str(event.get('UID')), moment(decoded(event, 'RECURRENCE-ID')))] = fields(event)
    return out


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    source = {}
    for path in sys.argv[2:]:
        source.update(entries(path))
    output = entries(sys.argv[1])
    faults = []
    for key, want in sorted(source.items(), key=lambda item: (item[0][0], item[0][1] or '')):
        got = output.get(key)
        name = key[0] + (' at ' + key[1] if key[1] else '')
        if got is None:
            faults.append('%s: not in the output' % name)
            continue
        for field, value in want.items():
            if field == 'PRIORITY':
                if value is None:
                    continue
                # A writer leaves out the PRIORITY of normal importance.
                if got.get(field) is None:
                    got = dict(got, PRIORITY='normal')
            if got.get(field) != value:
                faults.append('%s: %s %r, source %r' % (name, field, got.get(field), value))
    for key in sorted(set(output) - set(source), key=lambda k: (k[0], k[1] or '')):
        faults.append('%s: in the output only' % (key[0] + (' at ' + key[1] if key[1] else '')))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
