// Reads a calendar file with ical.js and prints, as one JSON array, what
// each VEVENT holds besides its times: uid, recurrence-id, summary,
// priority (0 when none), class, transp, Outlook's busy status, categories,
// its start, its first N occurrences (RRULE, RDATE and EXDATE expanded) and
// the time of each alarm: an absolute trigger as it stands, a duration
// added to the start (a date's start at its midnight, on the clock the
// date is read on). A file ical.js cannot parse exits non-zero.
//   node ics_entry_state.mjs FILE [N=3]      (ical.js@2.2.1 beside this script)
import { readFileSync } from 'node:fs';
import ICAL from 'ical.js';

const [file, count] = process.argv.slice(2);
if (!file) {
  console.error('usage: node ics_entry_state.mjs FILE [N]');
  process.exit(2);
}
const limit = Number(count || 3);

function alarmTimes(event) {
  const times = [];
  for (const alarm of event.component.getAllSubcomponents('valarm')) {
    const trigger = alarm.getFirstPropertyValue('trigger');
    if (trigger instanceof ICAL.Duration) {
      const at = event.startDate.clone();
      at.isDate = false;
      at.addDuration(trigger);
      times.push(at.toString());
    } else if (trigger) {
      times.push(trigger.toString());
    }
  }
  return times;
}

function occurrences(event) {
  const starts = [];
  if (!event.isRecurring()) return starts;
  const iterator = event.iterator();
  for (let next = iterator.next(); next && starts.length < limit; next = iterator.next()) starts.push(next.toString());
  return starts;
}

let parsed = ICAL.parse(readFileSync(file, 'utf8'));
// One VCALENDAR parses to a component, several to a list of them.
if (typeof parsed[0] === 'string') parsed = [parsed];
const out = [];
for (const jcal of parsed) {
  const calendar = new ICAL.Component(jcal);
  for (const zone of calendar.getAllSubcomponents('vtimezone')) ICAL.TimezoneService.register(zone);
  for (const component of calendar.getAllSubcomponents('vevent')) {
    const event = new ICAL.Event(component);
    const recurrenceId = component.getFirstPropertyValue('recurrence-id');
    out.push({
      uid: event.uid,
      recurrenceId: recurrenceId ? recurrenceId.toString() : null,
      summary: event.summary,
      priority: component.getFirstPropertyValue('priority') || 0,
      class: component.getFirstPropertyValue('class') || '',
      transp: component.getFirstPropertyValue('transp') || '',
      busyStatus: component.getFirstPropertyValue('x-microsoft-cdo-busystatus') || '',
      categories: component.getAllProperties('categories').flatMap(p => p.getValues()),
      start: event.startDate ? event.startDate.toString() : null,
      occurrences: recurrenceId ? [] : occurrences(event),
      alarms: alarmTimes(event),
    });
  }
}
console.log(JSON.stringify(out, null, 1));
