#include "notes_recur_dates.h"

#include <algorithm>
#include <climits>

#include "filetime_ticks.h"
#include "notes_cal_dates.h"
#include "system_time.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace {

// A series with an end date and no count lists at most this many dates.
constexpr int kDatesToEndDate = 1000;
constexpr int kCustomIndex = 9999;

FILETIME Offset(FILETIME Date, long long Minutes) {
    const long long ticks = static_cast<long long>(FileTimeTicks(Date)) + Minutes * 60 * 10'000'000LL;
    return TicksToFileTime(static_cast<uint64_t>(std::max(0LL, ticks)));
}

// The zone's standard local time of a UTC date, and back.
SYSTEMTIME StandardParts(const FILETIME& Utc, const RepeatZone& Zone) {
    return FileTimeToSystemTime(Offset(Utc, -Zone.bias));
}
FILETIME FromStandardParts(int Year, int Month, int Day, const SYSTEMTIME& Time, const RepeatZone& Zone) {
    FILETIME local{};
    if (!com_Create_FileTime(Month, Day, Year, Time.wHour, Time.wMinute, Time.wSecond, &local)) return FILETIME{};
    return Offset(local, Zone.bias);
}

// The month Months after the date's, as year and month.
void AddMonths(const SYSTEMTIME& Parts, int Months, int* Year, int* Month) {
    const int total = Parts.wYear * 12 + (Parts.wMonth - 1) + Months;
    *Year = total / 12;
    *Month = total % 12 + 1;
}

// The weekday (0 Sunday) of the first of a month.
int FirstWeekday(int Year, int Month) {
    FILETIME first{};
    com_Create_FileTime(Month, 1, Year, 12, 0, 0, &first);
    return FileTimeToSystemTime(first).wDayOfWeek;
}

// The N-th (5: the last) day of the month whose weekday is in Mask; 1 when
// the month has none.
int NthDayOfMonth(int Year, int Month, int N, int Mask) {
    const int first = FirstWeekday(Year, Month);
    int count = 0, found = 0;
    for (int day = 1; day <= DaysInMonth(Year, Month); ++day) {
        if (!(Mask & (1 << ((first + day - 1) % 7)))) continue;
        found = day;
        if (N != 5 && ++count == N) break;
    }
    return found ? found : 1;
}

// The daylight shift (minutes) in force at the UTC date in the zone.
int DaylightShift(const FILETIME& Date, const RepeatZone& Zone) {
    int offset = 60, known = 0;
    return com_TZDateIsDST(&Date, Zone.name.c_str(), &offset, &known) ? offset : 0;
}

// The dates a pattern lists at most: Wanted within the cap of its kind and
// of a time list.
int CapDates(const mdat* r, int Wanted, int Cap) {
    int target = std::min(std::max(Wanted, 0), Cap);
    if (target > kMaxListedDates) {
        com_Log("VL Warning: recurring entry '%s' lists only its first %d dates", r->ApptTitle, kMaxListedDates);
        target = kMaxListedDates;
    }
    return target;
}

// The pattern's starts, before the time of day is kept across daylight
// saving; false for no pattern the writer lists.
bool ListPatternStarts(const mdat* r, const FILETIME& Limit, const RepeatLimits& Limits, const RepeatZone& Zone,
                   std::vector<FILETIME>* Out) {
    const FILETIME start = r->StartDate;
    const int interval = std::max(r->Interval, 1);
    FILETIME limit = Limit;
    if (!com_DateIsNull(&limit)) limit = Offset(limit, kMinutesPerDay);
    auto pastLimits = [&](const FILETIME& d) { return IsPastLimit(d, limit) || IsPastLimit(d, Limits.maxDate); };
    const SYSTEMTIME startParts = StandardParts(start, Zone);

    if (r->Recur_Type == RECUR_DAILY) {
        // Every step up to the end date itself, else the series' count.
        const bool toDate = !com_DateIsNull(&Limit);
        const int target = CapDates(r, toDate ? kMaxListedDates : r->Occurrences, INT_MAX);
        for (FILETIME d = start; static_cast<int>(Out->size()) < target && !IsPastLimit(d, Limit);
             d = Offset(d, static_cast<long long>(interval) * kMinutesPerDay))
            Out->push_back(d);
        return true;
    }
    if (r->Recur_Type == RECUR_WEEKLY || r->Recur_Type == RECUR_WEEKDAYS) {
        const int mask = r->Recur_Type == RECUR_WEEKDAYS ? 0x3E : r->DaysOfWeek & 0x7F;
        const int weeks = r->Recur_Type == RECUR_WEEKDAYS ? 1 : interval;
        if (!mask) return false;
        // The series' count; with an end date and no count, up to that date.
        const int wanted = r->Occurrences > 0 || com_DateIsNull(&Limit) ? r->Occurrences : kDatesToEndDate;
        const int target = CapDates(r, wanted, Limits.maxDays);
        // The scan starts on the local weekday of the start (of the
        // series' own start for all-day entries that name one).
        FILETIME local{};
        com_TZFileTimeToLocalFileTime(&start, Zone.name.c_str(), &local);
        int first = FileTimeToSystemTime(local).wDayOfWeek;
        if (r->AllDay && !com_DateIsNull(&r->RecurStart)) first = FileTimeToSystemTime(r->RecurStart).wDayOfWeek;
        for (long long k = 0; static_cast<int>(Out->size()) < target; ++k) {
            const FILETIME d = Offset(start, k * kMinutesPerDay);
            if (pastLimits(d)) break;
            const long long day = first + k;
            if ((day / 7) % weeks == 0 && (mask & (1 << (day % 7)))) Out->push_back(d);
        }
        return true;
    }

    const bool yearly = r->Recur_Type == RECUR_YEARLY || r->Recur_Type == RECUR_YEARLY_NTH;
    const int wanted = com_DateIsNull(&Limit) ? r->Occurrences : kDatesToEndDate;
    const int target = CapDates(r, wanted, yearly ? Limits.yearlyCap : Limits.maxDays);
    const int weekday = MonthlyWeekdayNumber(r->DaysOfWeek);
    const int anchorDay = r->Day >= 1 && r->Day <= 31 ? r->Day : startParts.wDay;
    auto next = [&](const FILETIME& d) {
        switch (r->Recur_Type) {
            case RECUR_MONTHLY: return AdvanceMonthDay(d, interval, anchorDay, Zone);
            case RECUR_MONTHLY_NTH: return AdvanceMonthWeekday(d, interval, r->Index, weekday, Zone);
            case RECUR_YEARLY: return AdvanceYear(d, startParts.wDay, Zone);
            default: return AdvanceYearWeekday(d, r->Index, r->DaysOfWeek, Zone);
        }
    };
    switch (r->Recur_Type) {
        case RECUR_MONTHLY:
        case RECUR_YEARLY: break;
        case RECUR_MONTHLY_NTH:
            if (weekday < 0 || r->Index < 1 || r->Index > 5) return false;
            break;
        case RECUR_YEARLY_NTH:
            if (!(r->DaysOfWeek & 0x7F) || r->Index < 1 || r->Index > 5) return false;
            break;
        default: return false;
    }
    for (FILETIME d = start; static_cast<int>(Out->size()) < target && !pastLimits(d); d = next(d)) {
        if (com_DateIsNull(&d)) break;
        Out->push_back(d);
    }
    return true;
}

// The dates of a custom series: the day of each changed breakout at the
// time of day of the start.
bool CustomStarts(const mdat* r, const RepeatZone& Zone, std::vector<FILETIME>* Out) {
    const SYSTEMTIME time = StandardParts(r->StartDate, Zone);
    for (int i = 0; i < r->breakouts && i < MAX_BREAKOUTS; ++i) {
        const mdat_breakout* bo = r->BreakoutList[i];
        if (!bo || bo->BoType != BO_CHANGED) continue;
        const SYSTEMTIME day = StandardParts(bo->BoStart, Zone);
        Out->push_back(FromStandardParts(day.wYear, day.wMonth, day.wDay, time, Zone));
    }
    return !Out->empty();
}

}  // namespace

RepeatZone ResolveRepeatZone(const char* ZoneName) {
    RepeatZone zone;
    int daylight = 0, standard = 0;
    if (ZoneName && *ZoneName && com_GetTZInfo(ZoneName, &zone.bias, &daylight, &standard, nullptr)) {
        zone.name = ZoneName;
        return zone;
    }
    com_GetTZInfo("", &zone.bias, &daylight, &standard, nullptr);
    return zone;
}

int MonthlyWeekdayNumber(int DaysOfWeek) {
    const int mask = DaysOfWeek & 0x7F;
    if (mask == 0x7F || mask == 0x3E || mask == 0x41) return 1;
    for (int day = 0; day < 7; ++day)
        if (mask & (1 << day)) return day;
    return -1;
}

bool IsPastLimit(const FILETIME& Date, const FILETIME& Limit) {
    return !com_DateIsNull(&Limit) && FileTimeTicks(Date) > FileTimeTicks(Limit);
}

FILETIME AdvanceMonthDay(const FILETIME& Date, int Months, int Day, const RepeatZone& Zone) {
    const SYSTEMTIME parts = StandardParts(Date, Zone);
    int year = 0, month = 0;
    AddMonths(parts, Months, &year, &month);
    return FromStandardParts(year, month, std::min(Day, DaysInMonth(year, month)), parts, Zone);
}

FILETIME AdvanceMonthWeekday(const FILETIME& Date, int Months, int N, int Weekday, const RepeatZone& Zone) {
    const SYSTEMTIME parts = StandardParts(Date, Zone);
    int year = 0, month = 0;
    AddMonths(parts, Months, &year, &month);
    return FromStandardParts(year, month, NthDayOfMonth(year, month, N, 1 << Weekday), parts, Zone);
}

FILETIME AdvanceYear(const FILETIME& Date, int Day, const RepeatZone& Zone) {
    const SYSTEMTIME parts = StandardParts(Date, Zone);
    const int year = parts.wYear + 1;
    return FromStandardParts(year, parts.wMonth, std::min(Day, DaysInMonth(year, parts.wMonth)), parts, Zone);
}

FILETIME AdvanceYearWeekday(const FILETIME& Date, int N, int Mask, const RepeatZone& Zone) {
    const SYSTEMTIME parts = StandardParts(Date, Zone);
    const int year = parts.wYear + 1;
    return FromStandardParts(year, parts.wMonth, NthDayOfMonth(year, parts.wMonth, N, Mask & 0x7F), parts, Zone);
}

int MatchBreakout(const mdat* Record, const FILETIME& Start, int* Index) {
    for (int i = 0; i < Record->breakouts && i < MAX_BREAKOUTS; ++i) {
        const mdat_breakout* bo = Record->BreakoutList[i];
        if (!bo || FileTimeTicks(bo->BoOrig) != FileTimeTicks(Start)) continue;
        if (bo->BoType == BO_DELETED) return BREAKOUT_DELETED;
        if (Index) *Index = i;
        return BREAKOUT_CHANGED;
    }
    return BREAKOUT_NONE;
}

bool ExpandRepeatDates(const mdat* Record, const FILETIME& Limit, const RepeatLimits& Limits, RepeatExpansion* Out) {
    *Out = RepeatExpansion{};
    const RepeatZone zone = ResolveRepeatZone(Record->TimeZoneName);
    std::vector<FILETIME> pattern;
    Out->custom = Record->Recur_Type == RECUR_DAILY && Record->Index == kCustomIndex;
    if (Out->custom ? !CustomStarts(Record, zone, &pattern) : !ListPatternStarts(Record, Limit, Limits, zone, &pattern))
        return false;
    Out->counted = Out->custom ? Record->breakouts : static_cast<int>(pattern.size());
    const long long duration = com_FTDifference(&Record->StartDate, &Record->EndDate);
    // The time of day is the start's wall-clock time: a date on the other
    // side of a change of the clock moves by the daylight shift.
    const int reference = DaylightShift(Record->StartDate, zone);
    for (const FILETIME& date : pattern) {
        const FILETIME start = Offset(date, reference - DaylightShift(date, zone));
        int index = 0;
        const int match = Out->custom ? BREAKOUT_NONE : MatchBreakout(Record, start, &index);
        if (match == BREAKOUT_DELETED) continue;
        if (match == BREAKOUT_CHANGED) {
            Out->starts.push_back(Record->BreakoutList[index]->BoStart);
            Out->ends.push_back(Record->BreakoutList[index]->BoEnd);
        } else {
            Out->starts.push_back(start);
            Out->ends.push_back(Offset(start, duration));
        }
    }
    return true;
}
