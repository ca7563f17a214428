// Reads a calendar file with ical.js and prints, as one JSON array, each
// VEVENT and VTODO that is not an override: kind, uid, summary, dtstart, tzid,
// whether it recurs, and its first N occurrences (RRULE, RDATE and EXDATE
// expanded, RECURRENCE-ID overrides applied). A VTIMEZONE ical.js cannot take
// becomes a {"warning"} entry; a file it cannot parse exits non-zero.
//   node ics_check.mjs FILE [N=10]      (ical.js@2.2.1 beside this script)
import { readFileSync } from 'node:fs';
import ICAL from 'ical.js';

const [file, count] = process.argv.slice(2);
if (!file) {
  console.error('usage: node ics_check.mjs FILE [N]');
  process.exit(2);
}
const limit = Number(count || 10);

function occurrences(event) {
  const starts = [];
  if (!event.isRecurring() || !event.startDate) return starts;
  const iterator = event.iterator();
  for (let next = iterator.next(); next && starts.length < limit; next = iterator.next())
    starts.push(event.getOccurrenceDetails(next).startDate.toString());
  return starts;
}

function describeCalendar(calendar, out) {
  for (const zone of calendar.getAllSubcomponents('vtimezone')) {
    try {
      ICAL.TimezoneService.register(zone);
    } catch (error) {
      out.push({ warning: 'bad VTIMEZONE: ' + error.message });
    }
  }
  for (const kind of ['vevent', 'vtodo']) {
    const components = calendar.getAllSubcomponents(kind);
    for (const master of components.filter(c => !c.hasProperty('recurrence-id'))) {
      const event = new ICAL.Event(master);
      for (const other of components)
        if (other !== master && other.hasProperty('recurrence-id') && other.getFirstPropertyValue('uid') === event.uid)
          event.relateException(other);
      out.push({
        kind,
        uid: event.uid,
        summary: event.summary,
        dtstart: event.startDate ? event.startDate.toString() : null,
        tzid: event.startDate && event.startDate.timezone,
        recurring: event.isRecurring(),
        occurrences: occurrences(event),
      });
    }
  }
}

let parsed = ICAL.parse(readFileSync(file, 'utf8'));
// One VCALENDAR parses to a component, several to a list of them.
if (typeof parsed[0] === 'string') parsed = [parsed];
const out = [];
for (const jcal of parsed) describeCalendar(new ICAL.Component(jcal), out);
console.log(JSON.stringify(out, null, 1));
