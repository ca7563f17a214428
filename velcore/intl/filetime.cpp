#include "filetime.h"

#include "velcore_intl.h"
#include "zones.h"

namespace velcore_intl {

namespace {

int gJobTimeOffset = 0;

// The last valid FILETIME year, as Windows counts.
constexpr int kLastYear = 30827;

}  // namespace

int64_t DaysFromCivil(int Year, int Month, int Day) {
    // Days from 0000-03-01, counted in 400-year eras (Howard Hinnant's method).
    const int64_t Y = Year - (Month <= 2 ? 1 : 0);
    const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
    const int64_t YearOfEra = Y - Era * 400;
    const int64_t DayOfYear = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
    const int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
    const int64_t From1970 = Era * 146097 + DayOfEra - 719468;
    return From1970 + kDays1601To1970;
}

CivilTime CivilOfTicks(int64_t Ticks) {
    int64_t Days = Ticks / kTicksPerDay;
    int64_t Rest = Ticks % kTicksPerDay;
    if (Rest < 0) {
        Rest += kTicksPerDay;
        --Days;
    }
    CivilTime Time{};
    // 1601-01-01 was a Monday.
    Time.Weekday = static_cast<int>(((Days % 7) + 7 + 1) % 7);
    const int64_t Z = Days - kDays1601To1970 + 719468;
    const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const int64_t DayOfEra = Z - Era * 146097;
    const int64_t YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
    const int64_t DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
    const int64_t MonthPart = (5 * DayOfYear + 2) / 153;
    Time.Day = static_cast<int>(DayOfYear - (153 * MonthPart + 2) / 5 + 1);
    Time.Month = static_cast<int>(MonthPart < 10 ? MonthPart + 3 : MonthPart - 9);
    Time.Year = static_cast<int>(YearOfEra + Era * 400 + (Time.Month <= 2 ? 1 : 0));
    const int64_t Seconds = Rest / kTicksPerSecond;
    Time.Hour = static_cast<int>(Seconds / 3600);
    Time.Minute = static_cast<int>(Seconds / 60 % 60);
    Time.Second = static_cast<int>(Seconds % 60);
    return Time;
}

int64_t TicksOfCivil(const CivilTime& Time) {
    return DaysFromCivil(Time.Year, Time.Month, Time.Day) * kTicksPerDay +
           (Time.Hour * 3600LL + Time.Minute * 60 + Time.Second) * kTicksPerSecond;
}

int DaysInMonth(int Year, int Month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
    return Month == 2 && Leap ? 29 : kDays[(Month - 1) % 12];
}

void SetJobTimeOffset(int Minutes) { gJobTimeOffset = Minutes; }

}  // namespace velcore_intl

using namespace velcore_intl;

int com_Create_FileTime(int Month, int Day, int Year, int Hour, int Minute, int Second,
                        FILETIME* Out) {
    if (!Out) return 0;
    *Out = FILETIME{0, 0};
    if (Year < 1601 || Year > kLastYear || Month < 1 || Month > 12 || Day < 1 ||
        Day > DaysInMonth(Year, Month) || Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 ||
        Second < 0 || Second > 60)
        return 0;
    *Out = FileTimeOf(TicksOfCivil(CivilTime{Year, Month, Day, Hour, Minute, Second, 0}));
    return 1;
}

void com_OffsetFileTimeVal(FILETIME* Date, int Minutes) {
    if (Date) *Date = FileTimeOf(TicksOf(*Date) + Minutes * kTicksPerMinute);
}

void com_OffsetFileTime(FILETIME* Date) { com_OffsetFileTimeVal(Date, gJobTimeOffset); }

int com_DateIsNull(const FILETIME* Date) {
    if (!Date) return 1;
    const int64_t Ticks = TicksOf(*Date);
    return Ticks <= 0 || CivilOfTicks(Ticks).Year == 1601;
}

void com_FileTimeToLocalFileTime(const FILETIME* Utc, FILETIME* Local) {
    if (!Utc || !Local) return;
    const ZoneOffsets Offsets = ProcessZoneOffsets(TicksOf(*Utc));
    *Local = FileTimeOf(TicksOf(*Utc) + Offsets.StandardMinutes * kTicksPerMinute);
}

int com_FTDifference(const FILETIME* First, const FILETIME* Second) {
    if (!First || !Second) return 0;
    return static_cast<int>((TicksOf(*Second) - TicksOf(*First)) / kTicksPerMinute);
}

int com_DateIsDST(const FILETIME* Date, int* StandardOffset) {
    if (!Date) return 0;
    const ZoneOffsets Offsets = ProcessZoneOffsets(TicksOf(*Date));
    if (StandardOffset) *StandardOffset = Offsets.StandardMinutes;
    return Offsets.DaylightMinutes != 0;
}
