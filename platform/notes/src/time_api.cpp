// Time values in the process zone (TZ, through ICU) and in their own zone.
#include <unicode/timezone.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

#include "notes/notes_api.h"
#include "runtime.h"
#include "text_buffer.h"
#include "timedate.h"

namespace notes {
namespace {

// The process zone (TZ read again each time, so a changed TZ counts): its standard and daylight offsets (minutes) at an instant.
void ProcessZoneAt(std::int64_t millis, int* raw, int* dst) {
    // Each call builds a new zone that the unique_ptr frees, so a changed TZ is seen on the next
    // call.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    int32_t rawMs = 0, dstMs = 0;
    UErrorCode e = U_ZERO_ERROR;
    zone->getOffset(static_cast<UDate>(millis), false, rawMs, dstMs, e);
    // If ICU reports a failure, the zone counts as UTC with no daylight offset.
    if (U_FAILURE(e)) rawMs = dstMs = 0;
    *raw = rawMs / 60000;
    *dst = dstMs / 60000;
}

// Local wall-clock parts in a zone (minutes east) into *parts.
void SplitLocal(std::int64_t utcMillis, int minutesEast, TIME* parts) {
    // Shifting the instant by the offset and splitting it with zone 0 gives the wall clock; 23:30
    // UTC at +60 becomes 00:30 on the next day.
    std::int64_t local = utcMillis + static_cast<std::int64_t>(minutesEast) * 60000;
    TIMEDATE t = FromUnixMillis(local, 0, false);
    CivilDate(t.Innards[1] & 0xFFFFFF, &parts->year, &parts->month, &parts->day);
    // 2440588 (1970-01-01) was a Thursday; weekday 1 is Sunday.
    parts->weekday = static_cast<int>(((t.Innards[1] & 0xFFFFFF) + 1) % 7) + 1;
    // Innards[0] counts hundredths since midnight, so 4530050 splits into 12:35:00.50.
    DWORD h = t.Innards[0];
    parts->hundredth = static_cast<int>(h % 100);
    parts->second = static_cast<int>(h / 100 % 60);
    parts->minute = static_cast<int>(h / 6000 % 60);
    parts->hour = static_cast<int>(h / 360000);
}

// The zone limit keeps the whole hours within the four bits that ZoneBits stores.
bool ValidParts(const TIME& p) {
    return p.year >= 1 && p.year <= 9999 && p.month >= 1 && p.month <= 12 && p.day >= 1 && p.day <= 31 &&
           p.hour >= 0 && p.hour < 24 && p.minute >= 0 && p.minute < 60 && p.second >= 0 && p.second < 60 &&
           p.hundredth >= 0 && p.hundredth < 100 && p.zone > -16 * 60 && p.zone < 16 * 60;
}

// Reads the parts as wall clock at p.zone, plus an hour when dst is set, and subtracts that
// offset; 12:00 at zone 60 gives 11:00 UTC.
std::int64_t PartsToUtcMillis(const TIME& p) {
    std::int64_t days = JulianDay(p.year, p.month, p.day) - kJulianDayOfUnixEpoch;
    std::int64_t ms = days * 86400000 + ((p.hour * 60 + p.minute) * 60 + p.second) * 1000LL + p.hundredth * 10LL;
    return ms - (p.zone + (p.dst ? 60 : 0)) * 60000LL;
}

// A local time's UTC instant in the process zone.
TIMEDATE LocalToTimedate(const TIME& local) {
    // The wall clock is first read as if it were UTC, and the zone offset at that guess is
    // subtracted. A second lookup at the corrected instant settles times near a daylight change,
    // where the offset at the guess can differ.
    TIME p = local;
    p.zone = 0;
    p.dst = false;
    std::int64_t wall = PartsToUtcMillis(p);
    int raw = 0, dst = 0;
    ProcessZoneAt(wall, &raw, &dst);
    std::int64_t utc = wall - (raw + dst) * 60000LL;
    ProcessZoneAt(utc, &raw, &dst);
    utc = wall - (raw + dst) * 60000LL;
    return FromUnixMillis(utc, raw, dst != 0);
}

// The setting is compared case-insensitively; any value other than DMY or YMD gives month, day,
// year.
DWORD DateOrder() {
    std::string order = IniValue("DateOrder");
    if (strcasecmp(order.c_str(), "DMY") == 0) return DATE_DMY;
    if (strcasecmp(order.c_str(), "YMD") == 0) return DATE_YMD;
    return DATE_MDY;
}

}  // namespace

// Reports the standard offset and whether the zone uses daylight time at all, not whether daylight
// time is in effect now; either out pointer may be null.
void TimeZoneGet(int* minutesEast, bool* observesDst) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    if (minutesEast) *minutesEast = zone->getRawOffset() / 60000;
    if (observesDst) *observesDst = zone->useDaylightTime() != 0;
}

// Every field is zeroed, and only Flags is set, to the date order.
void InternationalSettingsGet(INTLFORMAT* settings) {
    if (!settings) return;
    *settings = INTLFORMAT{};
    settings->Flags = DateOrder();
}

// Parses "a/b/c" in the configured date order, with an optional "h:m" or "h:m:s" after spaces, as
// local time in the process zone; without a time it means midnight.
STATUS TextToTime(const char* text, TIMEDATE* t) {
    if (!ClientStarted()) return ERR_NOT_INITIALIZED;
    if (!text || !t) return ERR_INVALID;
    int a = 0, b = 0, c = 0, hour = 0, minute = 0, second = 0, used = 0;
    // %n records where the date ended, so the time is read from there.
    int n = std::sscanf(text, "%d/%d/%d%n", &a, &b, &c, &used);
    if (n < 3) return ERR_BAD_VALUE;
    const char* rest = text + used;
    while (*rest == ' ') ++rest;
    if (*rest) {
        int got = std::sscanf(rest, "%d:%d:%d", &hour, &minute, &second);
        // Text after the date must begin with two numbers joined by ':'; anything after the
        // numbers that are read is ignored.
        if (got < 2) return ERR_BAD_VALUE;
    }
    TIME p;
    DWORD order = DateOrder();
    if (order == DATE_DMY) p.day = a, p.month = b, p.year = c;
    else if (order == DATE_YMD) p.year = a, p.month = b, p.day = c;
    else p.month = a, p.day = b, p.year = c;
    p.hour = hour, p.minute = minute, p.second = second;
    if (!ValidParts(p)) return ERR_BAD_VALUE;
    *t = LocalToTimedate(p);
    return NOERROR;
}

// DATE gives an all-day value that keeps the zone the process had at that local midnight; TIME
// gives a time on any day; DATETIME is passed to TextToTime.
STATUS TextToTimeStructured(const char* text, WORD structure, TIMEDATE* t) {
    if (structure == TEXT_STRUCT_DATETIME) return TextToTime(text, t);
    if (!ClientStarted()) return ERR_NOT_INITIALIZED;
    if (!text || !t) return ERR_INVALID;
    if (structure == TEXT_STRUCT_DATE) {
        // A date must carry no time part at all.
        if (std::strchr(text, ':')) return ERR_BAD_VALUE;
        TIMEDATE midnight;
        if (STATUS s = TextToTime(text, &midnight)) return s;
        TIME p;
        p.GM = midnight;
        TimeToPartsInZone(&p);
        t->Innards[0] = ALLDAY;
        // The Julian day sits in the low 24 bits with the zone bits above it, laid out as
        // FromUnixMillis lays them out.
        t->Innards[1] = static_cast<DWORD>(JulianDay(p.year, p.month, p.day) & 0xFFFFFF) | ZoneBits(p.zone, p.dst);
        return NOERROR;
    }
    if (structure != TEXT_STRUCT_TIME) return ERR_INVALID;
    int hour = 0, minute = 0, second = 0, used = 0;
    if (std::sscanf(text, "%d:%d%n", &hour, &minute, &used) < 2) return ERR_BAD_VALUE;
    // Seconds are optional, but a ':' after the minutes must be followed by a number.
    if (text[used] == ':' && std::sscanf(text + used, ":%d", &second) != 1) return ERR_BAD_VALUE;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return ERR_BAD_VALUE;
    // Hundredths since midnight: 01:02:03 is 372300.
    t->Innards[0] = static_cast<DWORD>(((hour * 60 + minute) * 60 + second) * 100);
    t->Innards[1] = ANYDAY;
    return NOERROR;
}

void TimeReset(TIMEDATE* t) {
    if (t) *t = kEmptyTime;
}

// Formats a time alone as hh:mm:ss, an all-day value as its stored date, and any other value as
// its instant in the process zone; dates follow DateOrder, and CopyText cuts the text to capacity.
STATUS TimeToText(const TIMEDATE* t, char* text, WORD capacity, WORD* length) {
    if (!ClientStarted()) return ERR_NOT_INITIALIZED;
    if (!t || !text) return ERR_INVALID;
    char out[64];
    if (t->Innards[1] == ANYDAY) {  // a time alone
        const DWORD seconds = t->Innards[0] / 100;
        // Hours wrap at 24, so the text stays in the form hh:mm:ss.
        std::snprintf(out, sizeof out, "%02u:%02u:%02u", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
        const size_t n = CopyText(out, text, capacity);
        if (length) *length = static_cast<WORD>(n);
        return NOERROR;
    }
    TIME p;
    p.GM = *t;
    const bool dateOnly = t->Innards[0] == ALLDAY;
    if (dateOnly) p.GM.Innards[0] = 0;
    // An all-day value is not moved into the process zone: its stored day is shown as it is.
    if (dateOnly) {
        p.zone = ZoneMinutes(t->Innards[1]);
        CivilDate(t->Innards[1] & 0xFFFFFF, &p.year, &p.month, &p.day);
    } else if (STATUS s = TimeToPartsInZone(&p)) {
        return s;
    }
    // The default is month/day/year; DMY swaps the first two, and YMD puts the year first.
    int first = p.month, second = p.day, third = p.year;
    DWORD order = DateOrder();
    if (order == DATE_DMY) first = p.day, second = p.month;
    if (order == DATE_YMD) first = p.year, second = p.month, third = p.day;
    // %02d only sets a minimum width, so a four-digit year stays whole.
    if (dateOnly) std::snprintf(out, sizeof out, "%02d/%02d/%02d", first, second, third);
    else std::snprintf(out, sizeof out, "%02d/%02d/%02d %02d:%02d:%02d", first, second, third, p.hour, p.minute, p.second);
    size_t n = CopyText(out, text, capacity);
    if (length) *length = static_cast<WORD>(n);
    return NOERROR;
}

// Validates the parts and stores their instant with the parts' own zone bits; on ERR_BAD_VALUE,
// parts->GM is left unchanged.
STATUS TimeFromParts(TIME* parts) {
    if (!parts || !ValidParts(*parts)) return ERR_BAD_VALUE;
    parts->GM = FromUnixMillis(PartsToUtcMillis(*parts), parts->zone, parts->dst);
    return NOERROR;
}

// Splits the stored instant in the zone recorded in its own bits, the reverse of TimeFromParts.
STATUS TimeToParts(TIME* parts) {
    if (!parts) return ERR_INVALID;
    DWORD second = parts->GM.Innards[1];
    parts->zone = ZoneMinutes(second);
    parts->dst = ZoneDst(second);
    SplitLocal(ToUnixMillis(parts->GM), parts->zone + (parts->dst ? 60 : 0), parts);
    return NOERROR;
}

// Splits the instant in the process zone as it was at that instant, and overwrites zone and dst
// with that zone.
STATUS TimeToPartsInZone(TIME* parts) {
    if (!parts) return ERR_INVALID;
    std::int64_t utc = ToUnixMillis(parts->GM);
    int raw = 0, dst = 0;
    ProcessZoneAt(utc, &raw, &dst);
    parts->zone = raw;
    parts->dst = dst != 0;
    SplitLocal(utc, raw + dst, parts);
    return NOERROR;
}

}  // namespace notes
