#include "calendar_recurrence.h"

#include "ews_session.h"
#include "soap_envelope.h"
#include "workmail_settings.h"
#include "zone_name_map.h"

#include "last_occurrence.h"
#include "velcore.h"
#include "velcore_intl.h"
#include "whole_days.h"

#include <cstdio>
#include <vector>

namespace {

const char* const kIndexNames[] = {"First", "Second", "Third", "Fourth", "Last"};

struct LocalDay {
    int year = 0, month = 0, day = 0, weekday = 0;
};

// The clock a series repeats on, as velcore's zones name it: its own zone,
// or the job's for a series without one and for whole days, whose dates the
// readers hand on as the job's midnights (the empty name).
std::string SeriesClock(const mdat* Record) {
    return IsWholeDay(*Record) ? std::string() : std::string(Record->TimeZoneName);
}

// The calendar day of the UTC date on the series' clock, daylight time
// included.
LocalDay LocalDayOf(const FILETIME& Utc, const std::string& Clock) {
    FILETIME local{};
    if (Clock.empty() || !com_TZFileTimeToLocalFileTime(&Utc, Clock.c_str(), &local)) com_TimeToLocal(&Utc, &local);
    char text[32];
    com_FileTimeToText(&local, text, sizeof text);  // "YYYY-MM-DD HH:MM:SS"
    LocalDay out;
    std::sscanf(text, "%d-%d-%d", &out.year, &out.month, &out.day);
    // Zeller's congruence, Sunday 0.
    const int m = out.month < 3 ? out.month + 12 : out.month, y = out.month < 3 ? out.year - 1 : out.year;
    out.weekday = (out.day + 13 * (m + 1) / 5 + y + y / 4 - y / 100 + y / 400 + 6) % 7;
    return out;
}

std::string DayText(const LocalDay& Day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", Day.year, Day.month, Day.day);
    return text;
}

std::string ElementText(const char* Name, const std::string& Value) {
    return std::string("<t:") + Name + ">" + Value + "</t:" + Name + ">\n";
}

// A value the server would refuse is replaced by what the start implies.
int Checked(const mdat* Record, const char* What, int Value, int Low, int High, int Fallback) {
    if (Value >= Low && Value <= High) return Value;
    com_Log("VL Warning: event \"%s\": %s %d is not valid, written as %d", Record->ApptTitle, What, Value, Fallback);
    return Fallback;
}

// The pattern element. Only the fields the pattern uses are checked (a
// weekly series has no week of the month to be wrong), in the order they
// are written.
std::string Pattern(const mdat* Record, const LocalDay& Start) {
    const auto every = [&] {
        return ElementText("Interval", std::to_string(Checked(Record, "interval", Record->Interval, 1, 999, 1)));
    };
    const auto days = [&] {
        int mask = Record->DaysOfWeek & 127;
        if (mask == 0) {
            com_Log("VL Warning: event \"%s\" repeats on no weekday, written on %s", Record->ApptTitle,
                    kDayNames[Start.weekday]);
            mask = 1 << Start.weekday;
        }
        return ElementText("DaysOfWeek", DaysOfWeekText(mask));
    };
    const auto index = [&] {
        return ElementText("DayOfWeekIndex", kIndexNames[Checked(Record, "week", Record->Index, 1, 5, 1) - 1]);
    };
    const auto month = [&] {
        return ElementText("Month", kMonthNames[Checked(Record, "month", Record->Month, 1, 12, Start.month) - 1]);
    };
    const auto day = [&] {
        return ElementText("DayOfMonth", std::to_string(Checked(Record, "day of month", Record->Day, 1, 31, Start.day)));
    };
    switch (Record->Recur_Type) {
        case RECUR_YEARLY: {
            const std::string d = day();
            return "<t:AbsoluteYearlyRecurrence>\n" + d + month() + "</t:AbsoluteYearlyRecurrence>\n";
        }
        case RECUR_YEARLY_NTH: {
            const std::string d = days(), i = index();
            return "<t:RelativeYearlyRecurrence>\n" + d + i + month() + "</t:RelativeYearlyRecurrence>\n";
        }
        case RECUR_MONTHLY: {
            const std::string e = every();
            return "<t:AbsoluteMonthlyRecurrence>\n" + e + day() + "</t:AbsoluteMonthlyRecurrence>\n";
        }
        case RECUR_MONTHLY_NTH: {
            const std::string e = every(), d = days();
            return "<t:RelativeMonthlyRecurrence>\n" + e + d + index() + "</t:RelativeMonthlyRecurrence>\n";
        }
        case RECUR_WEEKLY: {
            const std::string e = every();
            return "<t:WeeklyRecurrence>\n" + e + days() + "</t:WeeklyRecurrence>\n";
        }
        case RECUR_DAILY: return "<t:DailyRecurrence>\n" + every() + "</t:DailyRecurrence>\n";
        default:
            return "<t:WeeklyRecurrence>\n<t:Interval>1</t:Interval>\n" + ElementText("DaysOfWeek", "Weekday") +
                   "</t:WeeklyRecurrence>\n";
    }
}

std::string Range(const mdat* Record, const LocalDay& Start, const std::string& Clock) {
    const std::string startDate = ElementText("StartDate", DayText(Start));
    if (Record->EndType == RECUR_END_AFTER)
        return "<t:NumberedRecurrence>\n" + startDate +
               ElementText("NumberOfOccurrences", std::to_string(WrittenOccurrences(Record))) + "</t:NumberedRecurrence>\n";
    if (Record->EndType == RECUR_END_BY_DATE && !com_DateIsNull(&Record->RecurEnd)) {
        // The local day of the last occurrence: the day of the end itself
        // would take in its occurrence when the end comes earlier that day,
        // and the UTC day of an evening occurrence west of Greenwich, or a
        // morning one far east, is another day.
        LocalDay end = Start;
        if (DayText(LocalDayOf(Record->RecurEnd, Clock)) < DayText(Start))
            com_Log("VL Warning: event \"%s\" ends before it starts; written ending on its first day",
                    Record->ApptTitle);
        else
            end = LocalDayOf(LastPatternStart(*Record), Clock);
        return "<t:EndDateRecurrence>\n" + startDate + ElementText("EndDate", DayText(end)) + "</t:EndDateRecurrence>\n";
    }
    return "<t:NoEndRecurrence>\n" + startDate + "</t:NoEndRecurrence>\n";
}

// The starts of a series' occurrences, as com_ExpandRecur hands them on.
std::vector<FILETIME>* gStarts = nullptr;

int NoteStart(mdat* Record, const char*, const char*, int) {
    gStarts->push_back(Record->StartDate);
    return 0;
}

// Whether the Windows zone Id gives every occurrence of the series the wall
// time its own zone (Clock) gives it.
bool SameWallTimes(const mdat* Record, const std::string& Clock, const std::string& Id) {
    std::vector<FILETIME> starts;
    mdat copy = *Record;  // the expansion may not touch the caller's record
    gStarts = &starts;
    int count = 0;
    com_ExpandRecur(&copy, NoteStart, 0, &count, -1, "");
    gStarts = nullptr;
    for (const FILETIME& start : starts) {
        FILETIME own{}, server{};
        if (!com_TZFileTimeToLocalFileTime(&start, Clock.c_str(), &own) ||
            !com_TZFileTimeToLocalFileTime(&start, Id.c_str(), &server) ||
            own.dwLowDateTime != server.dwLowDateTime || own.dwHighDateTime != server.dwHighDateTime)
            return false;
    }
    return true;
}

// The Windows zone the server is to expand the series in: the one its zone
// name maps to. Where velcore's zones know the name, the zone must give
// every occurrence the wall time the name's own rules give it; a calendar
// file's zone of its own (named "TZID~hash") may go by the zone its TZID
// names on that condition. Empty, logged, for a zone neither the server
// nor velcore's zones know, or whose times no server zone keeps: the series
// is not written rather than shifted.
std::string ServerZoneOf(const mdat* Record) {
    const std::string clock = SeriesClock(Record);
    const std::string name = clock.empty() ? gWm.localZoneName : clock;
    const bool ownRules = !clock.empty() && com_GetTZInfo(clock.c_str(), nullptr, nullptr, nullptr, &Record->StartDate);
    for (const std::string& candidate : {name, name.substr(0, name.find('~'))}) {
        const std::string id = MapTimeZoneName(candidate);
        if (id.empty() || (ownRules && !SameWallTimes(Record, clock, id))) continue;
        if (candidate != name)
            com_Log("VL Info: event \"%s\" repeats in the zone \"%s\", written as %s, which gives every "
                    "occurrence the same time", Record->ApptTitle, clock.c_str(), id.c_str());
        return id;
    }
    com_Log("VL Error: event \"%s\" repeats in the time zone \"%s\", which the server does not know; the series "
            "is not written", Record->ApptTitle, name.c_str());
    return {};
}

// The zone elements of an event the server is to keep in the Windows zone
// Id, as the server's version takes them (an older one takes none for a
// daily series).
std::string ZoneElements(const std::string& Id, int RecurType) {
    const std::string zone = XmlEscaped(Id);
    if (gEws.serverMajorVersion > 14)
        return "<t:StartTimeZone Id=\"" + zone + "\"></t:StartTimeZone>\n<t:EndTimeZone Id=\"" + zone +
               "\"></t:EndTimeZone>\n";
    if (RecurType != RECUR_DAILY) return "<t:MeetingTimeZone TimeZoneName=\"" + zone + "\"/>\n";
    return {};
}

}  // namespace

int OccurrenceCap(int RecurType) {
    switch (RecurType) {
        case RECUR_YEARLY:
        case RECUR_YEARLY_NTH: return 100;
        case RECUR_MONTHLY:
        case RECUR_MONTHLY_NTH: return 1200;
        case RECUR_DAILY: return 36500;
        default: return 5200;
    }
}

int WrittenOccurrences(const mdat* Record) {
    const int cap = OccurrenceCap(Record->Recur_Type);
    return Record->Occurrences > cap ? cap : Record->Occurrences < 1 ? 1 : Record->Occurrences;
}

std::string DaysOfWeekText(int Mask) {
    if (Mask == 62) return "Weekday";
    std::string out;
    for (int i = 0; i < 7; ++i)
        if (Mask & (1 << i)) out += (out.empty() ? "" : " ") + std::string(kDayNames[i]);
    return out;
}

bool RecurrenceElements(const mdat* Record, std::string* Out) {
    const std::string id = ServerZoneOf(Record);
    if (id.empty()) return false;
    const std::string clock = SeriesClock(Record);
    const LocalDay start = LocalDayOf(Record->StartDate, clock);
    if (Record->EndType == RECUR_END_AFTER && WrittenOccurrences(Record) != Record->Occurrences)
        com_Log("VL Warning: event \"%s\" has %d occurrences, written with %d", Record->ApptTitle,
                Record->Occurrences, WrittenOccurrences(Record));
    *Out = "<t:Recurrence>\n" + Pattern(Record, start) + Range(Record, start, clock) + "</t:Recurrence>\n" +
           ZoneElements(id, Record->Recur_Type);
    return true;
}

std::string WholeDayZoneElements(const mdat* Record) {
    const std::string id = MapTimeZoneName(gWm.localZoneName);
    if (id.empty())
        com_Log("VL Warning: whole-day event \"%s\" is written without the job's zone \"%s\", which the server "
                "does not know; the server keeps its days on the UTC clock",
                Record->ApptTitle, gWm.localZoneName.c_str());
    return id.empty() ? id : ZoneElements(id, RECUR_NONE);
}
