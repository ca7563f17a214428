#!/usr/bin/env python3
"""Reads back the module's output files with Python's own readers.

Usage:
  output_files.py csv FILE        the rows of a CSV file (Python's csv module),
                                  as one JSON list of lists
  output_files.py calendars FILE  python3-icalendar's reading of a calendar or
                                  task file (one VCALENDAR or several): per
                                  VEVENT or VTODO its UID, SUMMARY and DESCRIPTION,
                                  quoted-printable values joined and decoded as a
                                  vCalendar 1.0 reader does (quopri), as one JSON
                                  list
  output_files.py series FILE     per VEVENT with an RRULE its UID, the first
                                  three starts python-dateutil expands the rule
                                  to, and each alarm's lead before the start in
                                  minutes (a trigger given as a duration)
Exits non-zero when a reader stops on the file.
"""
import csv
import datetime
import json
import quopri
import re
import sys

import icalendar
from dateutil import rrule


def rows(path):
    with open(path, newline='', encoding='utf-8') as f:
        return list(csv.reader(f))




def vcal_lines(path):
    """The file's lines, each quoted-printable value's soft breaks joined as a
    vCalendar 1.0 reader joins them: a line of the value that ends in '=' goes
    on with the next line, whole."""
    with open(path, 'rb') as f:
        lines = re.split(r'\r?\n', f.read().decode('utf-8'))
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if 'ENCODING=QUOTED-PRINTABLE' in line.split(':', 1)[0].upper():
            while line.endswith('=') and i + 1 < len(lines):
                i += 1
                line = line[:-1] + lines[i]
        out.append(line)
        i += 1
    return out


def qp_values(lines, name):
    """Each quoted-printable value of property `name`, in file order, decoded
    by Python's quopri."""
    head = name + ';ENCODING=QUOTED-PRINTABLE:'
    return [quopri.decodestring(line[len(head):].encode('ascii')).decode('utf-8')
            for line in lines if line.startswith(head)]


def calendars(path):
    lines = vcal_lines(path)
    cals = icalendar.Calendar.from_ical('\r\n'.join(lines).encode('utf-8'), multiple=True)
    summaries = iter(qp_values(lines, 'SUMMARY'))
    descriptions = iter(qp_values(lines, 'DESCRIPTION'))
    out = []
    for cal in cals:
        for item in cal.walk():
            if item.name not in ('VEVENT', 'VTODO'):
                continue
            entry = {'kind': item.name, 'uid': str(item.get('UID', ''))}
            for key, values in (('SUMMARY', summaries), ('DESCRIPTION', descriptions)):
                prop = item.get(key)
                if prop is None:
                    entry[key.lower()] = None
                elif prop.params.get('ENCODING') == 'QUOTED-PRINTABLE':
                    entry[key.lower()] = next(values)
                else:
                    entry[key.lower()] = str(prop)
            out.append(entry)
    return out


def series(path):
    with open(path, 'rb') as f:
        cals = icalendar.Calendar.from_ical(f.read(), multiple=True)
    out = []
    for cal in cals:
        for event in cal.walk('VEVENT'):
            if 'RRULE' not in event:
                continue
            start = event.decoded('DTSTART')
            if not isinstance(start, datetime.datetime):
                start = datetime.datetime.combine(start, datetime.time())
            rule = rrule.rrulestr(event['RRULE'].to_ical().decode(), dtstart=start)
            leads = [-alarm.decoded('TRIGGER').total_seconds() / 60 for alarm in event.walk('VALARM')
                     if isinstance(alarm.decoded('TRIGGER'), datetime.timedelta)]
            out.append({'uid': str(event['UID']), 'starts': [t.isoformat() for t in rule[:3]], 'leads': leads})
    return out


def main():
    kind, path = sys.argv[1], sys.argv[2]
    readers = {'csv': rows, 'calendars': calendars, 'series': series}
    print(json.dumps(readers[kind](path), ensure_ascii=False))


main()
