// The occurrences libical expands from a calendar file, for the tests that
// send a calendar file through a target and back.
#pragma once

#include <libical/ical.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace ics_occurrences {

inline std::string ReadFile(const std::filesystem::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An occurrence as its start and end: UTC instants, or for whole days the
// dates themselves (a date is no instant).
using Span = std::pair<std::string, std::string>;

inline std::string TimeText(icaltimetype Time) {
    if (Time.is_date) return icaltime_as_ical_string(Time);
    return icaltime_as_ical_string(icaltime_from_timet_with_zone(
        icaltime_as_timet_with_zone(Time, Time.zone ? Time.zone : icaltimezone_get_utc_timezone()), 0,
        icaltimezone_get_utc_timezone()));
}

// The time of a property of Event, its TZID taken as the file's VTIMEZONE
// of that name, else as libical's zone of that name.
inline icaltimetype TimeOf(icalcomponent* Event, icalproperty_kind Kind) {
    icalproperty* property = icalcomponent_get_first_property(Event, Kind);
    if (!property) return icaltime_null_time();
    icaltimetype t = icalvalue_get_datetime(icalproperty_get_value(property));
    if (icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER)) {
        const char* name = icalparameter_get_tzid(tzid);
        icalcomponent* calendar = icalcomponent_get_parent(Event);
        icaltimezone* own = calendar ? icalcomponent_get_timezone(calendar, name) : nullptr;
        t.zone = own ? own : icaltimezone_get_builtin_timezone(name);
    }
    return t;
}

// Every occurrence of every event of a calendar object, by its title, as
// libical expands it: the masters' rules less their EXDATEs and the
// occurrences an override replaces, and the overrides at their own times
// under their own titles (the series' when they have none).
inline void AddOccurrences(icalcomponent* calendar, std::map<std::string, std::set<Span>>& out) {
    std::map<std::string, std::string> titles;  // of the series, by UID
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
        if (!icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY))
            titles[icalcomponent_get_uid(e)] = icalcomponent_get_summary(e);
    std::set<std::pair<std::string, std::string>> replaced;  // UID and RECURRENCE-ID instant
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        if (!icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY)) continue;
        replaced.emplace(icalcomponent_get_uid(e), TimeText(TimeOf(e, ICAL_RECURRENCEID_PROPERTY)));
        const char* ownTitle = icalcomponent_get_summary(e);
        out[ownTitle && *ownTitle ? ownTitle : titles[icalcomponent_get_uid(e)]].emplace(TimeText(TimeOf(e, ICAL_DTSTART_PROPERTY)),
                                                      TimeText(TimeOf(e, ICAL_DTEND_PROPERTY)));
    }
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        if (icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY)) continue;
        struct Walk {
            std::set<Span>* spans;
            const std::set<std::pair<std::string, std::string>>* replaced;
            std::string uid;
        } walk{&out[icalcomponent_get_summary(e)], &replaced, icalcomponent_get_uid(e) ? icalcomponent_get_uid(e) : ""};
        const icaltimetype from = icaltime_from_string("20200101T000000Z"), to = icaltime_from_string("20300101T000000Z");
        icalcomponent_foreach_recurrence(
            e, from, to,
            [](icalcomponent* c, struct icaltime_span* span, void* data) {
                auto* w = static_cast<Walk*>(data);
                const icaltimetype start = icalcomponent_get_dtstart(c);
                icaltimetype s = icaltime_from_timet_with_zone(span->start, start.is_date, icaltimezone_get_utc_timezone());
                icaltimetype t = icaltime_from_timet_with_zone(span->end, start.is_date, icaltimezone_get_utc_timezone());
                if (!start.is_date) s.zone = t.zone = icaltimezone_get_utc_timezone();
                if (w->replaced->count({w->uid, TimeText(s)})) return;
                w->spans->emplace(TimeText(s), TimeText(t));
            },
            &walk);
    }
}

// The same for every VCALENDAR object of the file (a writer may give each
// entry one of its own).
inline std::map<std::string, std::set<Span>> Occurrences(const std::filesystem::path& File) {
    std::map<std::string, std::set<Span>> out;
    const std::string text = ReadFile(File);
    const std::string begin = "BEGIN:VCALENDAR";
    for (size_t at = text.find(begin); at != std::string::npos;) {
        const size_t next = text.find(begin, at + begin.size());
        if (icalcomponent* calendar = icalparser_parse_string(text.substr(at, next - at).c_str())) {
            AddOccurrences(calendar, out);
            icalcomponent_free(calendar);
        }
        at = next;
    }
    return out;
}

inline std::string Describe(const std::map<std::string, std::set<Span>>& Events) {
    std::string out;
    for (const auto& [title, spans] : Events) {
        out += title + ":";
        for (const Span& s : spans) out += " " + s.first + "-" + s.second;
        out += "\n";
    }
    return out;
}

}  // namespace ics_occurrences
