#include "calendar_recurrence.h"

#include "ews_session.h"
#include "soap_envelope.h"
#include "workmail_settings.h"
#include "zone_name_map.h"

#include "velcore.h"
#include "velcore_intl.h"

#include <cstdio>

namespace {

const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kIndexNames[] = {"First", "Second", "Third", "Fourth", "Last"};

struct LocalDay {
    int year = 0, month = 0, day = 0, weekday = 0;
};

// The calendar day of the UTC date in the process zone, daylight time
// included.
LocalDay LocalDayOf(const FILETIME& Utc) {
    FILETIME local{};
    com_TimeToLocal(&Utc, &local);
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

std::string Element(const char* Name, const std::string& Value) {
    return std::string("<t:") + Name + ">" + Value + "</t:" + Name + ">\n";
}

// A value the server would refuse is replaced by what the start implies.
int Checked(const mdat* Record, const char* What, int Value, int Low, int High, int Fallback) {
    if (Value >= Low && Value <= High) return Value;
    com_Log("VL Warning: event \"%s\": %s %d is not valid, written as %d", Record->ApptTitle, What, Value, Fallback);
    return Fallback;
}

std::string Pattern(const mdat* Record, const LocalDay& Start) {
    const int interval = Checked(Record, "interval", Record->Interval, 1, 999, 1);
    int mask = Record->DaysOfWeek & 127;
    if (mask == 0 && Record->Recur_Type != RECUR_YEARLY && Record->Recur_Type != RECUR_MONTHLY &&
        Record->Recur_Type != RECUR_DAILY && Record->Recur_Type != RECUR_WEEKDAYS) {
        com_Log("VL Warning: event \"%s\" repeats on no weekday, written on %s", Record->ApptTitle,
                kDayNames[Start.weekday]);
        mask = 1 << Start.weekday;
    }
    const std::string days = Element("DaysOfWeek", DaysOfWeekText(mask));
    const std::string index = Element("DayOfWeekIndex", kIndexNames[Checked(Record, "week", Record->Index, 1, 5, 1) - 1]);
    const std::string month = Element("Month", kMonthNames[Checked(Record, "month", Record->Month, 1, 12, Start.month) - 1]);
    const std::string day =
        Element("DayOfMonth", std::to_string(Checked(Record, "day of month", Record->Day, 1, 31, Start.day)));
    const std::string every = Element("Interval", std::to_string(interval));
    switch (Record->Recur_Type) {
        case RECUR_YEARLY: return "<t:AbsoluteYearlyRecurrence>\n" + day + month + "</t:AbsoluteYearlyRecurrence>\n";
        case RECUR_YEARLY_NTH:
            return "<t:RelativeYearlyRecurrence>\n" + days + index + month + "</t:RelativeYearlyRecurrence>\n";
        case RECUR_MONTHLY: return "<t:AbsoluteMonthlyRecurrence>\n" + every + day + "</t:AbsoluteMonthlyRecurrence>\n";
        case RECUR_MONTHLY_NTH:
            return "<t:RelativeMonthlyRecurrence>\n" + every + days + index + "</t:RelativeMonthlyRecurrence>\n";
        case RECUR_WEEKLY: return "<t:WeeklyRecurrence>\n" + every + days + "</t:WeeklyRecurrence>\n";
        case RECUR_DAILY: return "<t:DailyRecurrence>\n" + every + "</t:DailyRecurrence>\n";
        default:
            return "<t:WeeklyRecurrence>\n<t:Interval>1</t:Interval>\n" + Element("DaysOfWeek", "Weekday") +
                   "</t:WeeklyRecurrence>\n";
    }
}

std::string Range(const mdat* Record, const LocalDay& Start) {
    const std::string startDate = Element("StartDate", DayText(Start));
    if (Record->EndType == RECUR_END_AFTER)
        return "<t:NumberedRecurrence>\n" + startDate +
               Element("NumberOfOccurrences", std::to_string(WrittenOccurrences(Record))) + "</t:NumberedRecurrence>\n";
    if (Record->EndType == RECUR_END_BY_DATE && !com_DateIsNull(&Record->RecurEnd)) {
        // The local day: the UTC day of an evening occurrence west of
        // Greenwich, or a morning one far east, is another day.
        LocalDay end = LocalDayOf(Record->RecurEnd);
        if (DayText(end) < DayText(Start)) {
            com_Log("VL Warning: event \"%s\" ends before it starts; written ending on its first day",
                    Record->ApptTitle);
            end = Start;
        }
        return "<t:EndDateRecurrence>\n" + startDate + Element("EndDate", DayText(end)) + "</t:EndDateRecurrence>\n";
    }
    return "<t:NoEndRecurrence>\n" + startDate + "</t:NoEndRecurrence>\n";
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

std::string RecurrenceElements(const mdat* Record) {
    const LocalDay start = LocalDayOf(Record->StartDate);
    if (Record->EndType == RECUR_END_AFTER && WrittenOccurrences(Record) != Record->Occurrences)
        com_Log("VL Warning: event \"%s\" has %d occurrences, written with %d", Record->ApptTitle,
                Record->Occurrences, WrittenOccurrences(Record));
    std::string out = "<t:Recurrence>\n" + Pattern(Record, start) + Range(Record, start) + "</t:Recurrence>\n";
    const std::string zone =
        XmlEscaped(MapTimeZoneName(Record->TimeZoneName[0] ? Record->TimeZoneName : gWm.localZoneName));
    if (gEws.serverMajorVersion > 14)
        out += "<t:StartTimeZone Id=\"" + zone + "\"></t:StartTimeZone>\n<t:EndTimeZone Id=\"" + zone +
               "\"></t:EndTimeZone>\n";
    else if (Record->Recur_Type != RECUR_DAILY)
        out += "<t:MeetingTimeZone TimeZoneName=\"" + zone + "\"/>\n";
    return out;
}
