#!/usr/bin/env python3
"""Reads back the module's output files with Python's own readers.

Usage:
  output_files.py csv FILE        the rows of a CSV file (Python's csv module),
                                  as one JSON list of lists
  output_files.py calendars FILE  python3-icalendar's reading of a calendar or
                                  task file (one VCALENDAR or several): per
                                  VEVENT or VTODO its UID, SUMMARY and DESCRIPTION,
                                  quoted-printable values decoded, as one JSON list
Exits non-zero when a reader stops on the file.
"""
import csv
import json
import quopri
import sys

import icalendar


def rows(path):
    with open(path, newline='', encoding='utf-8') as f:
        return list(csv.reader(f))




def qp_values(path, name):
    """Each quoted-printable value of property `name`, in file order."""
    with open(path, 'rb') as f:
        lines = f.read().decode('ascii').split('\n')
    values = []
    head = name + ';ENCODING=QUOTED-PRINTABLE:'
    i = 0
    while i < len(lines):
        if lines[i].startswith(head):
            text = lines[i][len(head):]
            while text.endswith('=') and i + 1 < len(lines) and lines[i + 1].startswith(' '):
                i += 1
                text = text[:-1] + lines[i][1:]
            if name == 'DESCRIPTION' and text.startswith(' '):
                text = text[1:]
            values.append(quopri.decodestring(text.encode('ascii')).decode('utf-8', 'replace'))
        i += 1
    return values


def calendars(path):
    with open(path, 'rb') as f:
        cals = icalendar.Calendar.from_ical(f.read(), multiple=True)
    summaries = iter(qp_values(path, 'SUMMARY'))
    descriptions = iter(qp_values(path, 'DESCRIPTION'))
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


def main():
    kind, path = sys.argv[1], sys.argv[2]
    print(json.dumps(rows(path) if kind == 'csv' else calendars(path), ensure_ascii=False))


main()
