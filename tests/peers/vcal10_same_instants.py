"""Compares the instants of the occurrences a vCalendar 1.0 file gives with
those of its iCalendar sources, entry by entry (entries of one SUMMARY
together, a changed occurrence with its series whatever its own SUMMARY;
entries of other summaries are left alone).

The vCalendar 1.0 side is read as a reader of that version reads it: a time
without zone is a wall time of the entry's TZ offset, or of a DAYLIGHT
offset when a DAYLIGHT period of the entry holds it; nothing else about the
zone is known. The sources give the truth: their TZIDs are taken as the
zones Python's zoneinfo knows by those names. Both sides expand RRULE with
python-dateutil and apply EXDATE and RECURRENCE-ID. Only finite series are
compared.

Prints what one side has and the other lacks; exits 1 when anything
differs, 2 on bad use.
    python3 vcal10_same_instants.py OUTPUT SOURCE...
"""
import re
import sys
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

from dateutil.rrule import rrulestr


def content_lines(path):
    """The unfolded lines of a file as (name, params, value)."""
    with open(path, encoding='utf-8') as f:
        raw = f.read().replace('\r\n', '\n').split('\n')
    lines = []
    for line in raw:
        if line[:1] in (' ', '\t') and lines:
            lines[-1] += line[1:]
        elif line:
            lines.append(line)
    for line in lines:
        head, _, value = line.partition(':')
        name, *params = head.split(';')
        yield name.upper(), dict(p.split('=', 1) for p in params if '=' in p), value


def entries(path):
    """Each VEVENT as a dict of name -> list of (params, value), with the
    calendar-level properties of vCalendar 1.0 kept per entry."""
    entry = None
    for name, params, value in content_lines(path):
        if name == 'BEGIN' and value.upper() == 'VEVENT':
            entry = {}
        elif name == 'END' and value.upper() == 'VEVENT':
            yield entry
            entry = None
        elif entry is not None:
            entry.setdefault(name, []).append((params, value))


def offset(text):
    """'-05:00', '-0500' or '-05' as a timedelta."""
    m = re.fullmatch(r'([+-])(\d\d):?(\d\d)?', text.strip())
    if not m:
        raise ValueError('bad offset ' + text)
    delta = timedelta(hours=int(m.group(2)), minutes=int(m.group(3) or 0))
    return -delta if m.group(1) == '-' else delta


def wall(text):
    return datetime.strptime(text.strip()[:15], '%Y%m%dT%H%M%S')


class VCal10Clock:
    """The zone of a vCalendar 1.0 entry: its TZ and DAYLIGHT lines."""

    def __init__(self, entry):
        self.standard = offset(entry['TZ'][0][1]) if 'TZ' in entry else None
        self.periods = []
        for _, value in entry.get('DAYLIGHT', []):
            fields = value.split(';')
            if fields[0].upper() == 'TRUE':
                self.periods.append((offset(fields[1]), wall(fields[2]), wall(fields[3])))

    def instant(self, text):
        if text.endswith('Z'):
            return wall(text).replace(tzinfo=timezone.utc)
        local = wall(text)
        if self.standard is None:
            raise ValueError('a time without zone and no TZ: ' + text)
        shift = self.standard
        for daylight, begin, end in self.periods:
            # begin is on the standard clock, end on the daylight clock
            if begin <= local < end:
                shift = daylight
        return (local - shift).replace(tzinfo=timezone.utc)


class SourceClock:
    """The zones of an iCalendar source: TZIDs as zoneinfo knows them."""

    def __init__(self, params):
        self.zone = ZoneInfo(params['TZID'].strip('"')) if 'TZID' in params else None

    def instant(self, text):
        if text.endswith('Z'):
            return wall(text).replace(tzinfo=timezone.utc)
        if self.zone is None:
            raise ValueError('a floating time in a source: ' + text)
        return wall(text).replace(tzinfo=self.zone).astimezone(timezone.utc)


def summary(entry):
    return entry.get('SUMMARY', [({}, '')])[0][1]


def expand(entry, clock_of):
    """The UTC instants of a master entry's occurrences, and its DTSTART
    clock (for the overrides)."""
    params, start = entry['DTSTART'][0]
    clock = clock_of(entry, params)
    first = clock.instant(start)
    if 'RRULE' not in entry:
        return [first], clock
    # The rule runs on the wall clock of DTSTART; each wall time is then
    # placed by the clock.
    local = wall(start)
    rule = entry['RRULE'][0][1]
    until = re.search(r'UNTIL=([0-9T]+Z?)', rule)
    if until:
        bound = clock.instant(until.group(1))
        rule = re.sub(r';?UNTIL=[0-9T]+Z?', '', rule)
    walls = list(rrulestr(rule, dtstart=local, cache=False)[:2000]) if 'COUNT' in rule or until else None
    if walls is None:
        raise ValueError('a series without end: ' + summary(entry))
    # A series in UTC repeats on the UTC clock.
    utc = 'Z' if start.endswith('Z') else ''
    instants = [clock.instant(w.strftime('%Y%m%dT%H%M%S') + utc) for w in walls]
    if until:
        instants = [i for i in instants if i <= bound]
    excluded = set()
    for ex_params, values in entry.get('EXDATE', []):
        ex_clock = clock_of(entry, ex_params) if 'TZID' in ex_params else clock
        excluded |= {ex_clock.instant(v) for v in values.split(',')}
    return [i for i in instants if i not in excluded], clock


def occurrences(paths, clock_of, summaries=None):
    """The instants of each summary's entries (of the given summaries only)."""
    by_summary = {}
    for path in paths:
        events = list(entries(path))
        series = [e for e in events if 'RECURRENCE-ID' not in e and (summaries is None or summary(e) in summaries)]
        # A changed occurrence goes with its series, whatever its own title.
        kept = {e['UID'][0][1] for e in series}
        events = series + [e for e in events if 'RECURRENCE-ID' in e and e['UID'][0][1] in kept]
        masters = {}
        for e in events:
            if 'RECURRENCE-ID' not in e:
                masters[e['UID'][0][1]] = (e, *expand(e, clock_of))
        for e in events:
            if 'RECURRENCE-ID' not in e:
                continue
            master, instants, clock = masters[e['UID'][0][1]]
            params, value = e['RECURRENCE-ID'][0]
            original = (clock_of(master, params) if 'TZID' in params else clock).instant(value)
            moved = SourceClock(e['DTSTART'][0][0]).instant(e['DTSTART'][0][1])
            if original in instants:
                instants[instants.index(original)] = moved
        for master, instants, _ in masters.values():
            by_summary.setdefault(summary(master), []).extend(instants)
    return by_summary


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    source = occurrences(sys.argv[2:], lambda entry, params: SourceClock(params))
    output = occurrences([sys.argv[1]], lambda entry, params: VCal10Clock(entry), set(source))
    differs = False
    for summary, instants in source.items():
        got = sorted(output.get(summary, []))
        want = sorted(instants)
        lost = [i.isoformat() for i in want if i not in got]
        added = [i.isoformat() for i in got if i not in want]
        if lost:
            print(f'{summary}: lost {", ".join(lost)}')
        if added:
            print(f'{summary}: added {", ".join(added)}')
        differs = differs or bool(lost or added)
    return 1 if differs else 0


if __name__ == '__main__':
    sys.exit(main())
