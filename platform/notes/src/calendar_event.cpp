// An iCalendar event read with libical: texts, start and end, attendees, the
// chair, the alarm, priority and class, the zone its start names and the
// occurrences its rule gives without its EXDATEs, those its changed
// occurrences name moved.
#include "calendar_event.h"

#include <libical/ical.h>
#include <strings.h>
#include <time.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string_view>

namespace notes {
namespace {

struct IteratorFree {
    void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};

std::string TextOrEmpty(const char* text) { return text ? text : ""; }

// A date, or a time without zone, is the process zone's wall time; a time
// with a TZID or in UTC is that instant.
std::int64_t InstantOf(icaltimetype t) {
    if (t.is_date || (!t.zone && !icaltime_is_utc(t))) {
        struct tm local {};
        local.tm_year = t.year - 1900;
        local.tm_mon = t.month - 1;
        local.tm_mday = t.day;
        if (!t.is_date) {
            local.tm_hour = t.hour;
            local.tm_min = t.minute;
            local.tm_sec = t.second;
        }
        local.tm_isdst = -1;
        return static_cast<std::int64_t>(mktime(&local));
    }
    return static_cast<std::int64_t>(icaltime_as_timet_with_zone(t, t.zone ? t.zone : icaltimezone_get_utc_timezone()));
}

// "mailto:" (any case) taken off an address.
std::string AddressOf(const char* value) {
    std::string address = TextOrEmpty(value);
    if (address.size() >= 7 && strncasecmp(address.c_str(), "mailto:", 7) == 0) address.erase(0, 7);
    return address;
}

void ReadAttendees(icalcomponent* event, CalEvent* out) {
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        CalAttendee a;
        a.address = AddressOf(icalproperty_get_attendee(p));
        if (icalparameter* cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER)) a.name = TextOrEmpty(icalparameter_get_cn(cn));
        if (icalparameter* role = icalproperty_get_first_parameter(p, ICAL_ROLE_PARAMETER))
            a.optional = icalparameter_get_role(role) == ICAL_ROLE_OPTPARTICIPANT;
        if (a.name.empty()) a.name = a.address;
        if (!a.name.empty()) out->attendees.push_back(a);
    }
    if (icalproperty* organizer = icalcomponent_get_first_property(event, ICAL_ORGANIZER_PROPERTY))
        out->chair = AddressOf(icalproperty_get_organizer(organizer));
}

void ReadAlarm(icalcomponent* event, CalEvent* out) {
    icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
    if (!alarm) return;
    icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
    if (!trigger) return;
    const icaltriggertype t = icalproperty_get_trigger(trigger);
    if (icaldurationtype_is_null_duration(t.duration) && !icaltime_is_null_time(t.time)) return;
    out->alarm = true;
    out->alarmOffset = icaldurationtype_as_int(t.duration) / 60;
}

std::string NumberText(int n) { return std::to_string(n); }

// The unit, interval and adjust texts of the rule; the start's weekday and
// day stand in for a rule that names none.
void ReadPattern(const icalrecurrencetype& rule, icaltimetype start, CalRepeat* out) {
    out->interval = NumberText(rule.interval > 0 ? rule.interval : 1);
    const int startWeekday = icaltime_day_of_week(start) - 1;  // 0 Sunday
    const short firstDay = rule.by_day[0];
    switch (rule.freq) {
        case ICAL_DAILY_RECURRENCE: out->unit = "D"; break;
        case ICAL_WEEKLY_RECURRENCE:
            out->unit = "W";
            for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
                out->adjust.push_back(NumberText(static_cast<int>(icalrecurrencetype_day_day_of_week(rule.by_day[i])) - 1));
            if (out->adjust.empty()) out->adjust.push_back(NumberText(startWeekday));
            break;
        case ICAL_MONTHLY_RECURRENCE:
            if (firstDay != ICAL_RECURRENCE_ARRAY_MAX) {
                int week = icalrecurrencetype_day_position(firstDay);
                if (week == 0 && rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX) week = rule.by_set_pos[0];
                if (week < 0) week = 5;  // the last
                out->unit = "MP";
                out->adjust.push_back(NumberText(week) + "." +
                                      NumberText(static_cast<int>(icalrecurrencetype_day_day_of_week(firstDay)) - 1));
            } else {
                out->unit = "MD";
                const short day = rule.by_month_day[0];
                out->adjust.push_back(NumberText(day != ICAL_RECURRENCE_ARRAY_MAX && day > 0 ? day : start.day));
            }
            break;
        default: out->unit = "YD"; break;
    }
}

// The instant of a time property, in the zone its TZID names.
std::int64_t PropertyInstant(icalproperty* p, icaltimetype t, icalcomponent* event) {
    if (icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER))
        t.zone = icalcomponent_get_timezone(icalcomponent_get_parent(event), icalparameter_get_tzid(tzid));
    return InstantOf(t);
}

std::set<std::int64_t> ExceptionDates(icalcomponent* event) {
    std::set<std::int64_t> dates;
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY))
        dates.insert(PropertyInstant(p, icalproperty_get_exdate(p), event));
    return dates;
}

struct Moved {
    std::int64_t start = 0, end = 0;
    std::string summary, location;  // empty: the series' own
};
// The changed occurrences: the VEVENTs of the calendar with the main event's
// UID and a RECURRENCE-ID, by the occurrence they name.
using ChangedOccurrences = std::map<std::int64_t, Moved>;

ChangedOccurrences ReadChanged(icalcomponent* root, icalcomponent* main, std::int64_t duration) {
    ChangedOccurrences changed;
    if (root == main) return changed;
    const std::string uid = TextOrEmpty(icalcomponent_get_uid(main));
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        icalproperty* id = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
        if (!id || TextOrEmpty(icalcomponent_get_uid(c)) != uid) continue;
        const icaltimetype start = icalcomponent_get_dtstart(c);
        if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start)) continue;
        const icaltimetype end = icalcomponent_get_dtend(c);
        Moved m;
        m.start = InstantOf(start);
        m.end = icaltime_is_null_time(end) ? m.start + duration : InstantOf(end);
        if (m.end < m.start) m.end = m.start;
        m.summary = TextOrEmpty(icalcomponent_get_summary(c));
        m.location = TextOrEmpty(icalcomponent_get_location(c));
        changed[PropertyInstant(id, icalproperty_get_recurrenceid(id), c)] = m;
    }
    return changed;
}

void ReadRepeat(icalcomponent* root, icalcomponent* event, icaltimetype start, std::size_t maxOccurrences,
                CalEvent* out) {
    icalproperty* rrule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
    if (!rrule) return;
    const icalrecurrencetype rule = icalproperty_get_rrule(rrule);
    out->repeats = true;
    out->repeat.count = rule.count > 0 ? rule.count : 0;
    ReadPattern(rule, start, &out->repeat);
    const std::int64_t duration = out->end - out->start;
    const std::set<std::int64_t> exceptions = ExceptionDates(event);
    const ChangedOccurrences changed = ReadChanged(root, event, duration);
    std::unique_ptr<icalrecur_iterator, IteratorFree> it(icalrecur_iterator_new(rule, start));
    if (!it) return;
    CalRepeat& r = out->repeat;
    for (icaltimetype t = icalrecur_iterator_next(it.get()); !icaltime_is_null_time(t);
         t = icalrecur_iterator_next(it.get())) {
        if (r.made.size() == maxOccurrences) {
            r.cut = true;
            break;
        }
        if (!t.is_date) t.zone = start.zone;
        const std::int64_t when = InstantOf(t);
        r.made.push_back(when);
        if (exceptions.count(when)) continue;
        const auto moved = changed.find(when);
        r.starts.push_back(moved == changed.end() ? when : moved->second.start);
        r.ends.push_back(moved == changed.end() ? when + duration : moved->second.end);
        if (moved == changed.end()) continue;
        const Moved& m = moved->second;
        const std::string& summary = m.summary.empty() ? out->summary : m.summary;
        const std::string& location = m.location.empty() ? out->location : m.location;
        if (summary != out->summary || location != out->location)
            r.own.push_back(CalOwnOccurrence{m.start, m.end, summary, location});
    }
}

// The latest period of one kind (standard or daylight time) of a VTIMEZONE:
// the offset it changes to and its yearly rule as "month week weekday"
// (the last week -1, Sunday 1); an empty rule when it has none of that form.
struct ZonePeriod {
    bool found = false;
    icaltimetype since{};
    int offset = 0;  // seconds east of UTC
    std::string rule;
};

std::string YearlyRule(icalcomponent* period) {
    icalproperty* rrule = icalcomponent_get_first_property(period, ICAL_RRULE_PROPERTY);
    if (!rrule) return "";
    const icalrecurrencetype rule = icalproperty_get_rrule(rrule);
    const short month = rule.by_month[0], day = rule.by_day[0];
    if (month == ICAL_RECURRENCE_ARRAY_MAX || day == ICAL_RECURRENCE_ARRAY_MAX) return "";
    int week = icalrecurrencetype_day_position(day);
    // A week given by the days of the month it falls on (BYMONTHDAY=8,...,14).
    if (week == 0 && rule.by_month_day[0] != ICAL_RECURRENCE_ARRAY_MAX && rule.by_month_day[0] > 0)
        week = rule.by_month_day[0] >= 25 ? -1 : (rule.by_month_day[0] - 1) / 7 + 1;
    if (week < 0) week = -1;
    if (week == 0 || week > 5) return "";
    return std::to_string(month) + " " + std::to_string(week) + " " +
           std::to_string(static_cast<int>(icalrecurrencetype_day_day_of_week(day)));
}

ZonePeriod LatestPeriod(icalcomponent* vtimezone, icalcomponent_kind kind) {
    ZonePeriod latest;
    for (icalcomponent* c = icalcomponent_get_first_component(vtimezone, kind); c;
         c = icalcomponent_get_next_component(vtimezone, kind)) {
        const icaltimetype since = icalcomponent_get_dtstart(c);
        if (latest.found && icaltime_compare(since, latest.since) <= 0) continue;
        latest.found = true;
        latest.since = since;
        if (icalproperty* to = icalcomponent_get_first_property(c, ICAL_TZOFFSETTO_PROPERTY))
            latest.offset = icalproperty_get_tzoffsetto(to);
        latest.rule = YearlyRule(c);
    }
    return latest;
}

// The zone of the event's start, with the text a calendar note keeps of it:
// "Z=<standard hours west>$DO=1$DL=<rule of daylight time> <rule of
// standard time>$ZX=0$ZN=<name>" ("$DO=0" without daylight-saving time),
// the name its TZID without " Standard Time".
void ReadZone(const std::shared_ptr<icalcomponent>& calendar, icalcomponent* event, CalZone* out) {
    icalproperty* start = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    icalparameter* tzid = start ? icalproperty_get_first_parameter(start, ICAL_TZID_PARAMETER) : nullptr;
    if (!tzid || icalproperty_get_dtstart(start).is_date) return;
    icaltimezone* zone = icalcomponent_get_timezone(calendar.get(), icalparameter_get_tzid(tzid));
    icalcomponent* vtimezone = zone ? icaltimezone_get_component(zone) : nullptr;
    if (!vtimezone) return;
    const ZonePeriod standard = LatestPeriod(vtimezone, ICAL_XSTANDARD_COMPONENT);
    const ZonePeriod daylight = LatestPeriod(vtimezone, ICAL_XDAYLIGHT_COMPONENT);
    if (!standard.found) return;
    std::string name = icalparameter_get_tzid(tzid);
    constexpr std::string_view kStandardTime = " Standard Time";
    if (name.size() > kStandardTime.size() && name.compare(name.size() - kStandardTime.size(), std::string::npos,
                                                           kStandardTime) == 0)
        name.resize(name.size() - kStandardTime.size());
    const bool observes = daylight.found && !daylight.rule.empty() && !standard.rule.empty();
    out->text = "Z=" + std::to_string(-standard.offset / 3600) +
                (observes ? "$DO=1$DL=" + daylight.rule + " " + standard.rule : std::string("$DO=0")) + "$ZX=0$ZN=" + name;
    out->standardEast = standard.offset / 60;
    out->observesDaylight = observes;
    out->zone = zone;
    out->calendar = calendar;
}

void ReadPriorityAndClass(icalcomponent* event, CalEvent* out) {
    if (icalproperty* p = icalcomponent_get_first_property(event, ICAL_PRIORITY_PROPERTY))
        out->priority = icalproperty_get_priority(p);
    if (icalproperty* p = icalcomponent_get_first_property(event, ICAL_CLASS_PROPERTY)) {
        const icalproperty_class c = icalproperty_get_class(p);
        out->confidential = c == ICAL_CLASS_PRIVATE || c == ICAL_CLASS_CONFIDENTIAL;
    }
}

}  // namespace

bool CalZoneDaylight(const CalZone& zone, std::int64_t seconds) {
    if (!zone.zone || !zone.observesDaylight) return false;
    icaltimetype utc = icaltime_from_timet_with_zone(static_cast<time_t>(seconds), 0, icaltimezone_get_utc_timezone());
    int daylight = 0;
    icaltimezone_get_utc_offset_of_utc_time(zone.zone, &utc, &daylight);
    return daylight != 0;
}

void FreeCalendarZones() { icaltimezone_free_builtin_timezones(); }

bool ParseCalEvent(const std::string& utf8, std::size_t maxOccurrences, CalEvent* event) {
    std::shared_ptr<icalcomponent> root(icalparser_parse_string(utf8.c_str()), [](icalcomponent* c) {
        if (c) icalcomponent_free(c);
    });
    if (!root) return false;
    icalcomponent* vevent = icalcomponent_isa(root.get()) == ICAL_VEVENT_COMPONENT ? root.get() : nullptr;
    for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); c && !vevent;
         c = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT))
        if (!icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY)) vevent = c;
    if (!vevent) return false;
    const icaltimetype start = icalcomponent_get_dtstart(vevent);
    if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start)) return false;
    icaltimetype end = icalcomponent_get_dtend(vevent);
    event->uid = TextOrEmpty(icalcomponent_get_uid(vevent));
    event->summary = TextOrEmpty(icalcomponent_get_summary(vevent));
    event->location = TextOrEmpty(icalcomponent_get_location(vevent));
    event->description = TextOrEmpty(icalcomponent_get_description(vevent));
    event->allDay = start.is_date != 0;
    event->start = InstantOf(start);
    event->end = icaltime_is_null_time(end) ? event->start : InstantOf(end);
    if (event->end < event->start) event->end = event->start;
    ReadAttendees(vevent, event);
    ReadAlarm(vevent, event);
    ReadPriorityAndClass(vevent, event);
    ReadZone(root, vevent, &event->zone);
    ReadRepeat(root.get(), vevent, start, maxOccurrences, event);
    return true;
}

}  // namespace notes
