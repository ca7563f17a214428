#include "notes_cal_dates.h"

#include "filetime_ticks.h"
#include "notes/notes_api.h"
#include "notes/notes_item_values.h"
#include "notes_session.h"
#include "notes_zone.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kZoneTextCap = 250;

// The weekday (1 = Sunday) of a civil date.
int WeekdayOf(int Year, int Month, int Day) {
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (Month < 3) --Year;
    return (Year + Year / 4 - Year / 100 + Year / 400 + offsets[Month - 1] + Day) % 7 + 1;
}

// The six numbers of "$DL=": start month, week, weekday, end month, week,
// weekday. False when the field is missing or a number is out of range.
bool ParseDaylightRule(const char* ZoneText, int Rule[6]) {
    const char* field = std::strstr(ZoneText, "$DL=");
    if (!field) return false;
    if (std::sscanf(field + 4, "%d %d %d %d %d %d", &Rule[0], &Rule[1], &Rule[2], &Rule[3], &Rule[4], &Rule[5]) != 6)
        return false;
    for (int i = 0; i < 6; i += 3) {
        // Zone texts write the last week as -1 as well as 5.
        if (Rule[i + 1] == -1) Rule[i + 1] = 5;
        if (Rule[i] < 1 || Rule[i] > 12 || Rule[i + 1] < 1 || Rule[i + 1] > 5 || Rule[i + 2] < 1 || Rule[i + 2] > 7)
            return false;
    }
    return true;
}

// The item's type and value; false when the note has no such item.
bool ItemValue(notes::NOTEHANDLE Note, const char* Item, notes::WORD* Type, std::string* Value) {
    notes::BLOCKID block;
    notes::WORD type = 0;
    notes::DWORD length = 0;
    if (notes::ItemInfo(Note, Item, static_cast<notes::WORD>(std::strlen(Item)), &block, &type, &length)) return false;
    char name[256];
    notes::WORD nameLength = 0, flags = 0;
    const void* value = nullptr;
    notes::DWORD valueLength = 0;
    if (notes::ItemQuery(Note, block, name, sizeof name, &nameLength, Type, &flags, &value, &valueLength)) return false;
    Value->assign(static_cast<const char*>(value), valueLength);
    return true;
}

}  // namespace

int DaysInMonth(int Year, int Month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
    return Month == 2 && leap ? 29 : days[Month - 1];
}

int ClientBias() { return gSession.bias; }

long long LocalMinutes(const FILETIME& Date) { return static_cast<long long>(FileTimeTicks(Date) / kTicksPerMinute); }

bool PartsToFileTime(const notes::TIME& Parts, FILETIME* Out) {
    int hour = Parts.hour, minute = Parts.minute, second = Parts.second;
    if (hour == -1) hour = 12;
    if (minute == -1) minute = second = 0;
    return com_Create_FileTime(Parts.month, Parts.day, Parts.year, hour, minute, second, Out) != 0;
}

notes::TIME SplitTime(const notes::TIMEDATE& Time, bool OwnZone) {
    notes::TIME parts;
    parts.GM = Time;
    if (Time.Innards[0] == notes::ALLDAY) {
        // A date without time of day: the day of the value, no hour.
        parts.GM.Innards[0] = 0;
        if (OwnZone) notes::TimeToParts(&parts);
        else notes::TimeToPartsInZone(&parts);
        parts.hour = parts.minute = -1;
        parts.second = 0;
        return parts;
    }
    if (OwnZone) notes::TimeToParts(&parts);
    else notes::TimeToPartsInZone(&parts);
    return parts;
}

bool NthWeekdayOfMonth(FILETIME* Out, int Year, int Month, int Week, int Weekday) {
    *Out = FILETIME{};
    if (Month < 1 || Month > 12 || Week < 1 || Week > 5 || Weekday < 1 || Weekday > 7 || Year < 1601) return false;
    int found = 0, day = 0;
    for (int d = 1; d <= DaysInMonth(Year, Month); ++d) {
        if (WeekdayOf(Year, Month, d) != Weekday) continue;
        day = d;
        if (++found == Week) break;
    }
    return com_Create_FileTime(Month, day, Year, 2, 0, 0, Out) != 0;
}

bool IsZoneRuleDST(const FILETIME& Date, int Year, const char* ZoneText) {
    if (!ZoneText || !*ZoneText) {
        // Date is the client's standard time; the process zone is asked of
        // its instant.
        FILETIME utc = Date;
        com_OffsetFileTimeVal(&utc, ClientBias());
        return com_DateIsDST(&utc, nullptr) != 0;
    }
    const char* observes = std::strstr(ZoneText, "$DO=");
    if (!observes || observes[4] == '0') return false;
    int rule[6];
    if (!ParseDaylightRule(ZoneText, rule)) return false;
    // A period that starts late in the year (the southern rule) ends in the
    // next, so the early months of a year lie in the period begun the year
    // before.
    const bool southern = rule[0] > 8;
    for (int from = southern ? Year - 1 : Year; from <= Year; ++from) {
        FILETIME start{}, end{};
        if (!NthWeekdayOfMonth(&start, from, rule[0], rule[1], rule[2]) ||
            !NthWeekdayOfMonth(&end, southern ? from + 1 : from, rule[3], rule[4], rule[5]))
            return false;
        if (FileTimeTicks(Date) >= FileTimeTicks(start) && FileTimeTicks(Date) <= FileTimeTicks(end)) return true;
    }
    return false;
}

void TimeDateToFileTime(const notes::TIMEDATE& Time, const char* ZoneText, bool* Daylight, FILETIME* Out) {
    const notes::TIME parts = SplitTime(Time, true);
    *Out = FILETIME{};
    PartsToFileTime(parts, Out);
    // A zone text's rule tells daylight time by the wall time of the value's
    // own zone, where its changes fall (the client's clock would put a day
    // of change on the wrong side of it in a zone hours away).
    const bool ownRule = ZoneText && *ZoneText;
    const bool ruleDaylight = ownRule && IsZoneRuleDST(*Out, parts.year, ZoneText);
    // Parts in the value's own zone; our zone bits count minutes east, so the
    // value's bias is the negated zone.
    const int correction = -parts.zone - ClientBias();
    if (correction) com_OffsetFileTimeVal(Out, correction);
    // Without a zone text the value's own daylight flag says it, not the
    // client's rule: a value written in another zone keeps its instant.
    const bool daylight = ownRule ? ruleDaylight : parts.dst;
    if (daylight) com_OffsetFileTimeVal(Out, -60);
    if (Daylight) *Daylight = daylight;
}

bool ReadZonedDate(notes::NOTEHANDLE Note, const char* TimeItem, const char* DateItem, const char* DateTimeItem,
                   FILETIME* Out, bool* Daylight) {
    const std::string zone = ZoneTextOf(Note, strncasecmp(DateTimeItem, "end", 3) == 0 ? "EndTimeZone" : "StartTimeZone");
    notes::TIMEDATE combined{};
    if (notes::ItemTimeRead(Note, DateTimeItem, &combined)) {
        TimeDateToFileTime(combined, zone.c_str(), Daylight, Out);
        return true;
    }
    notes::TIMEDATE time{}, date{};
    if (!notes::ItemTimeRead(Note, TimeItem, &time) || !notes::ItemTimeRead(Note, DateItem, &date)) return false;
    const notes::TIME dateParts = SplitTime(date, false);
    notes::TIME parts = SplitTime(time, false);
    parts.year = dateParts.year;
    parts.month = dateParts.month;
    parts.day = dateParts.day;
    *Out = FILETIME{};
    PartsToFileTime(parts, Out);
    const bool daylight = IsZoneRuleDST(*Out, parts.year, zone.c_str());
    if (daylight) com_OffsetFileTimeVal(Out, -60);
    if (Daylight) *Daylight = daylight;
    return true;
}

bool ReadDateList(notes::NOTEHANDLE Note, const char* Item, std::vector<notes::TIMEDATE>* Dates) {
    notes::WORD type = 0;
    std::string value;
    if (!ItemValue(Note, Item, &type, &value) || type != notes::TYPE_TIME_RANGE) return false;
    return notes::ReadTimeList(value, Dates) && !Dates->empty();
}

std::string EntryZoneName(const std::string& ZoneText) {
    const size_t at = ZoneText.find("$ZN=");
    if (at != std::string::npos) {
        const std::string name = ZoneText.substr(at + 4, ZoneText.find('$', at + 4) - at - 4);
        // Most zones are named without " Standard Time"; some ("UTC") by
        // their whole id.
        for (const std::string& id : {name + " Standard Time", name}) {
            int bias = 0, daylight = 0, standard = 0;
            if (!name.empty() && com_GetTZInfo(id.c_str(), &bias, &daylight, &standard, nullptr)) return id;
        }
    }
    std::string display;
    NotesZoneText(&display);
    return display;
}

FILETIME WallTimeIn(const FILETIME& Utc, const std::string& ZoneName) {
    FILETIME wall{};
    if (ZoneName.empty() || !com_TZFileTimeToLocalFileTime(&Utc, ZoneName.c_str(), &wall))
        com_TimeToLocal(&Utc, &wall);
    return wall;
}

void WholeDaysOntoJobClock(mdat* Record, const std::string& ZoneName) {
    for (FILETIME* date : {&Record->StartDate, &Record->EndDate}) {
        if (com_DateIsNull(date)) continue;
        const FILETIME wall = WallTimeIn(*date, ZoneName);
        com_LocalToTime(&wall, date);
    }
}

bool WholeDayOntoJobClock(const notes::TIMEDATE& Value, FILETIME* Date) {
    FILETIME wall{};
    if (Value.Innards[0] == notes::ALLDAY || !PartsToFileTime(SplitTime(Value, true), &wall)) return false;
    com_LocalToTime(&wall, Date);
    return true;
}

std::string ZoneTextOf(notes::NOTEHANDLE Note, const char* Item) {
    char text[kZoneTextCap + 1] = "";
    notes::ItemTextRead(Note, Item, text, sizeof text);
    return text;
}

bool Before(const FILETIME& A, const FILETIME& B) { return FileTimeTicks(A) < FileTimeTicks(B); }

FILETIME LogonUtc() {
    FILETIME when = gSession.logonTime;
    com_OffsetFileTimeVal(&when, ClientBias());
    return when;
}
