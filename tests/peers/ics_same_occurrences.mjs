// Compares the occurrences ical.js expands from a migrated calendar file
// with those of its sources, entry by entry (entries of one SUMMARY
// together): for every summary of the sources the output must give the
// same occurrences, no more (entries of other summaries are left alone). An occurrence with a zone (TZID or UTC) is its instant; a
// floating one, which a reader places on its own clock, is its wall time
// and weekday, and matches an occurrence whose wall time in its own zone is
// the same; a date is the date. Each series is expanded for YEARS years from
// its start (YEARS in the environment, else 2); with ENDS=1 in the
// environment an occurrence's end must match too. Prints what one side has
// and the other lacks; exits 1 when anything differs, 2 on bad use.
//   node ics_same_occurrences.mjs OUTPUT SOURCE...
import { readFileSync } from 'node:fs';
import ICAL from 'ical.js';

const [outputFile, ...sourceFiles] = process.argv.slice(2);
if (!outputFile || sourceFiles.length === 0) {
  console.error('usage: node ics_same_occurrences.mjs OUTPUT SOURCE...');
  process.exit(2);
}
const years = Number(process.env.YEARS || 2);
const withEnds = process.env.ENDS === '1';
const kMaxOccurrences = 1000;
const kWeekdays = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];

function components(file) {
  let parsed = ICAL.parse(readFileSync(file, 'utf8'));
  if (typeof parsed[0] === 'string') parsed = [parsed];
  return parsed.map(jcal => new ICAL.Component(jcal));
}

// One occurrence: its wall time with weekday, and its instant when it has a zone.
function describeTime(time) {
  if (time.isDate) return { wall: time.toString(), instant: null };
  const wall = time.toString().replace(/Z$/, '') + ' ' + kWeekdays[time.dayOfWeek() - 1];
  const zoned = time.zone && time.zone !== ICAL.Timezone.localTimezone && time.zone.tzid !== 'floating';
  return { wall, instant: zoned ? new Date(time.toUnixTime() * 1000).toISOString() : null };
}

// An occurrence by its start, with its end under ENDS=1.
function describe(start, end) {
  const occurrence = describeTime(start);
  if (withEnds && end) {
    const until = describeTime(end);
    occurrence.wall += ' to ' + until.wall;
    if (occurrence.instant) occurrence.instant += ' to ' + (until.instant || until.wall);
  }
  return occurrence;
}

function occurrencesOf(files) {
  const bySummary = new Map();
  for (const calendar of files.flatMap(components)) {
    for (const zone of calendar.getAllSubcomponents('vtimezone')) ICAL.TimezoneService.register(zone);
    const events = calendar.getAllSubcomponents('vevent');
    for (const master of events.filter(c => !c.hasProperty('recurrence-id'))) {
      const event = new ICAL.Event(master);
      if (!event.startDate) continue;
      for (const other of events)
        if (other !== master && other.hasProperty('recurrence-id') && other.getFirstPropertyValue('uid') === event.uid)
          event.relateException(other);
      const list = bySummary.get(event.summary) || [];
      if (!event.isRecurring()) {
        list.push(describe(event.startDate, event.endDate));
      } else {
        const horizon = event.startDate.clone();
        horizon.year += years;
        const iterator = event.iterator();
        for (let next = iterator.next(), n = 0; next && n < kMaxOccurrences; next = iterator.next(), ++n) {
          if (next.compare(horizon) > 0) break;
          const details = event.getOccurrenceDetails(next);
          list.push(describe(details.startDate, details.endDate));
        }
      }
      bySummary.set(event.summary, list);
    }
  }
  return bySummary;
}

function same(a, b) {
  if (a.instant && b.instant) return a.instant === b.instant;
  return a.wall === b.wall;
}

// What of `from` has no match in `against`, as text.
function unmatched(from, against) {
  const left = [...against];
  const missing = [];
  for (const occurrence of from) {
    const at = left.findIndex(other => same(occurrence, other));
    if (at < 0) missing.push(occurrence.instant ? `${occurrence.wall} (${occurrence.instant})` : occurrence.wall);
    else left.splice(at, 1);
  }
  return missing;
}

const source = occurrencesOf(sourceFiles);
const output = occurrencesOf([outputFile]);
let differs = false;
for (const summary of source.keys()) {
  const lost = unmatched(source.get(summary) || [], output.get(summary) || []);
  const added = unmatched(output.get(summary) || [], source.get(summary) || []);
  if (lost.length) console.log(`${summary}: lost ${lost.join(', ')}`);
  if (added.length) console.log(`${summary}: added ${added.join(', ')}`);
  differs ||= lost.length > 0 || added.length > 0;
}
process.exit(differs ? 1 : 0);
