#include "repeat_rule_fit.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDayCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// The value of NAME= up to ';' (names are matched at a part's start).
std::string PartOf(const std::string& Rule, const char* Name) {
    const size_t length = std::strlen(Name);
    for (size_t at = 0; at < Rule.size();) {
        if (strncasecmp(Rule.c_str() + at, Name, length) == 0) {
            const size_t end = Rule.find(';', at);
            return Rule.substr(at + length, end == std::string::npos ? std::string::npos : end - at - length);
        }
        const size_t next = Rule.find(';', at);
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return "";
}

// Whether a list of BYDAY or BYSETPOS values holds a position a pattern
// has no place for: beyond the fourth from the start, or before the last
// from the end.
bool HasUnheldPosition(const std::string& List) {
    for (size_t at = 0; at < List.size();) {
        const char* text = List.c_str() + at;
        char* end = nullptr;
        const long position = std::strtol(text, &end, 10);
        if (end != text && (position > 4 || position < -1)) return true;
        const size_t comma = List.find(',', at);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return false;
}

std::string DaysText(int Mask) {
    std::string days;
    for (int d = 0; d < 7; ++d)
        if (Mask & (1 << d)) days += (days.empty() ? "" : ",") + std::string(kDayCodes[d]);
    return days;
}

std::string PositionText(int Index) {
    static const char* const kPositions[] = {"first", "second", "third", "fourth"};
    return Index >= 1 && Index <= 4 ? kPositions[Index - 1] : "last";
}

// The days of the month in a common year.
int DaysInMonthOf(int Month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return Month >= 1 && Month <= 12 ? kDays[Month - 1] : 31;
}

}  // namespace

std::string PatternReadingOfRule(const char* Rule, const mdat& Record) {
    if (!Rule) return "";
    const std::string rule = Rule;
    // A vCalendar 1.0 rule ("MD1 31") is no RRULE to keep.
    if (PartOf(rule, "FREQ=").empty()) return "";
    const std::string monthDay = PartOf(rule, "BYMONTHDAY=");
    // A day counted from the month's end, or the clipped days our own writer
    // gives (BYSETPOS=-1 over days 28 to 31), is what the pattern keeps.
    const bool fromEnd = monthDay.find('-') != std::string::npos || !PartOf(rule, "BYSETPOS=").empty();
    switch (Record.Recur_Type) {
    case RECUR_MONTHLY_NTH:
    case RECUR_YEARLY_NTH:
        if (HasUnheldPosition(PartOf(rule, "BYDAY=")) || HasUnheldPosition(PartOf(rule, "BYSETPOS=")))
            return std::string(Record.Recur_Type == RECUR_MONTHLY_NTH ? "monthly" : "yearly") + " on the " +
                   PositionText(Record.Index) + " " + DaysText(Record.DaysOfWeek);
        return "";
    case RECUR_MONTHLY:
        if (!fromEnd && Record.Day >= 29)
            return "monthly on day " + std::to_string(Record.Day) + ", the last day of shorter months";
        return "";
    case RECUR_YEARLY:
        // 29 February: the pattern clips it to the 28th of common years.
        if (!fromEnd && Record.Month >= 1 && Record.Month <= 12 && Record.Day > DaysInMonthOf(Record.Month))
            return "yearly on " + std::to_string(Record.Day) + " " + kMonthNames[Record.Month - 1] + ", " +
                   std::to_string(DaysInMonthOf(Record.Month)) + " " + kMonthNames[Record.Month - 1] +
                   " in other years";
        return "";
    default: return "";
    }
}

std::string KeptRule(const std::string& Rule, const std::string& Generated) {
    std::string kept;
    for (size_t at = 0; at <= Rule.size();) {
        size_t end = Rule.find(';', at);
        if (end == std::string::npos) end = Rule.size();
        const std::string part = Rule.substr(at, end - at);
        if (!part.empty() && strncasecmp(part.c_str(), "COUNT=", 6) != 0 && strncasecmp(part.c_str(), "UNTIL=", 6) != 0)
            kept += (kept.empty() ? "" : ";") + part;
        at = end + 1;
    }
    for (const char* name : {";COUNT=", ";UNTIL="}) {
        const size_t at = Generated.find(name);
        if (at == std::string::npos) continue;
        const size_t end = Generated.find(';', at + 1);
        kept += Generated.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return kept;
}
