#include "gw_dates.h"

#include "com/com_date.h"
#include "gw_settings.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdint>
#include <cstdlib>

bool GwDateToUtc(com::DATE Date, FILETIME* Out, bool WholeMinutes) {
    *Out = {};
    // Any year is read as the client holds it, in the two-second steps of the
    // DOS form GroupWise keeps for 1980 to 2107 (a date before 1980 keeps its
    // day; the DOS form would lose it).
    com::CivilTime t;
    if (Date == 0 || !com::DateToCivil(Date, &t)) return false;
    FILETIME date{};
    if (!com_Create_FileTime(t.month, t.day, t.year, t.hour, t.minute, WholeMinutes ? 0 : t.second / 2 * 2, &date))
        return false;
    const ZoneBiases& zone = Settings().zone;
    com_OffsetFileTimeVal(&date, zone.bias);
    // Daylight time moved the local clock forward: UTC is that much earlier.
    if (com_DateIsDST(&date, nullptr)) com_OffsetFileTimeVal(&date, -std::abs(zone.daylightShift));
    *Out = date;
    return true;
}

namespace {

constexpr unsigned long long kTicksPerDay = 864000000000ULL;
constexpr double kDaysFrom1601To1899 = 109205.0;  // 1601-01-01 to 1899-12-30, where automation dates count from

unsigned long long Ticks(const FILETIME& Date) {
    return (static_cast<unsigned long long>(Date.dwHighDateTime) << 32) | Date.dwLowDateTime;
}

}  // namespace

com::DATE WallDayOf(const FILETIME& Wall) {
    if (com_DateIsNull(&Wall)) return 0;
    return static_cast<double>(Ticks(Wall) / kTicksPerDay) - kDaysFrom1601To1899;
}

com::DATE NearestLocalDay(const FILETIME& Date) {
    if (com_DateIsNull(&Date)) return 0;
    FILETIME local{};
    com_FileTimeToLocalFileTime(&Date, &local);
    if (com_DateIsDST(&Date, nullptr)) com_OffsetFileTimeVal(&local, std::abs(Settings().zone.daylightShift));
    const unsigned long long nearest = Ticks(local) + kTicksPerDay / 2 - 1;
    FILETIME wall{};
    wall.dwLowDateTime = static_cast<unsigned long>(nearest & 0xFFFFFFFFULL);
    wall.dwHighDateTime = static_cast<unsigned long>(nearest >> 32);
    return WallDayOf(wall);
}

bool ToGWDate(const FILETIME& Date, com::DATE* Out, com::CivilTime* Parts) {
    *Out = 0;
    *Parts = {};
    if (com_DateIsNull(&Date)) return false;
    FILETIME local{};
    com_FileTimeToLocalFileTime(&Date, &local);
    if (com_DateIsDST(&Date, nullptr)) com_OffsetFileTimeVal(&local, std::abs(Settings().zone.daylightShift));
    const unsigned long long ticks = Ticks(local);
    const double days = static_cast<double>(ticks / 10000000ULL) / (kTicksPerDay / 10000000ULL);
    if (!com::DateToCivil(days - kDaysFrom1601To1899, Parts)) return false;
    std::uint16_t dosDate = 0, dosTime = 0;
    if (com::VariantTimeToDosDateTime(days - kDaysFrom1601To1899, &dosDate, &dosTime) &&
        com::DosDateTimeToVariantTime(dosDate, dosTime, Out))
        return true;
    // Outside the DOS years the date goes over as it is.
    return com::CivilToDate(*Parts, Out);
}
