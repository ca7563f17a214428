#!/usr/bin/env python3
"""Prints each VEVENT of an iCalendar file as one JSON line, as python3-icalendar
reads it: UID, texts, start and end (UTC "...Z", floating "...", or a date),
the RRULE with its parts sorted, EXDATEs, RECURRENCE-ID and attendees.

Usage: ics_dump.py FILE
"""
import json
import sys
from datetime import datetime, timezone

import icalendar


def main(path):
    with open(path, 'rb') as f:
        cal = icalendar.Calendar.from_ical(f.read())
    zones = {str(tz['TZID']): tz.to_tz() for tz in cal.walk('VTIMEZONE')}

    def when(prop):
        if prop is None:
            return None
        value = prop.dt
        if not isinstance(value, datetime):
            return value.strftime('%Y%m%d')
        tzid = prop.params.get('TZID')
        if tzid in zones:
            value = value.replace(tzinfo=None)
            value = zones[tzid].localize(value) if hasattr(zones[tzid], 'localize') \
                else value.replace(tzinfo=zones[tzid])
        if value.tzinfo is None:
            return value.strftime('%Y%m%dT%H%M%S')
        return value.astimezone(timezone.utc).strftime('%Y%m%dT%H%M%SZ')

    for event in cal.walk('VEVENT'):
        exdates = []
        ex = event.get('EXDATE')
        for item in (ex if isinstance(ex, list) else [ex] if ex is not None else []):
            exdates += [when(d) for d in item.dts]
        attendees = event.get('ATTENDEE', [])
        if not isinstance(attendees, list):
            attendees = [attendees]
        rule = event['RRULE'].to_ical().decode() if 'RRULE' in event else ''
        print(json.dumps({
            'uid': str(event.get('UID', '')),
            'summary': str(event.get('SUMMARY', '')),
            'location': str(event.get('LOCATION', '')),
            'description': str(event.get('DESCRIPTION', '')),
            'start': when(event.get('DTSTART')),
            'end': when(event.get('DTEND')),
            'rrule': ';'.join(sorted(rule.split(';'))) if rule else '',
            'exdates': exdates,
            'recurrence_id': when(event.get('RECURRENCE-ID')) or '',
            'attendees': ['%s %s' % (str(a), a.params.get('PARTSTAT', '')) for a in attendees],
        }, ensure_ascii=False))


main(sys.argv[1])
