// The clock changes of named zones over a span of time, and whether two
// zones keep the same clock over one.
#include "filetime.h"
#include "velcore_intl.h"
#include "zones.h"

#include <unicode/tzrule.h>
#include <unicode/tztrans.h>

#include <algorithm>
#include <cstdint>

using namespace velcore_intl;

namespace {

// Whole offset and daylight part (minutes east) of a zone at an instant.
bool SameOffsetsAt(const icu::BasicTimeZone& first, const icu::BasicTimeZone& second, int64_t ticks) {
    const ZoneOffsets a = OffsetsAt(first, ticks), b = OffsetsAt(second, ticks);
    return a.standardMinutes == b.standardMinutes && a.daylightMinutes == b.daylightMinutes;
}

// Days a series ended by a count may run at most, by its kind.
int64_t LongestSeriesDays(const mdat& record) {
    // Zero or negative counts and intervals are taken as 1, so even an empty record gives a span
    // of at least one day.
    const int64_t count = record.Occurrences > 0 ? record.Occurrences : 1;
    const int64_t interval = record.Interval > 0 ? record.Interval : 1;
    int64_t days = 0;
    switch (record.Recur_Type) {
        case RECUR_DAILY: days = count * interval; break;
        // Weekdays run five per seven days, plus a week of slack, and the interval is ignored: 10
        // occurrences give 10 * 7 / 5 + 7 = 21 days.
        case RECUR_WEEKDAYS: days = count * 7 / 5 + 7; break;
        case RECUR_WEEKLY: days = count * interval * 7; break;
        case RECUR_MONTHLY:
        case RECUR_MONTHLY_NTH: days = count * interval * 31; break;
        // Any other kind is treated as yearly, at 366 days per step.
        default: days = count * interval * 366; break;
    }
    return days;
}

}  // namespace

void com_ZoneSpanOf(const mdat* record, FILETIME* from, FILETIME* until) {
    constexpr int64_t kYearTicks = 366 * kTicksPerDay;
    const int64_t start = TicksOf(record->StartDate);
    const int64_t duration = std::max<int64_t>(0, TicksOf(record->EndDate) - start);
    int64_t last = start + duration;
    if (record->Recur_Type != RECUR_NONE) {
        // A series ended by a date runs to that date plus one occurrence's length and a day. An
        // end date not after the start falls through to the open-ended case.
        if (record->EndType == RECUR_END_BY_DATE && TicksOf(record->RecurEnd) > start) {
            last = TicksOf(record->RecurEnd) + duration + kTicksPerDay;
        } else if (record->EndType == RECUR_END_AFTER) {
            // The estimate is capped at 200 * 366 days past the start.
            last = start + std::min<int64_t>(LongestSeriesDays(*record), 200 * 366) * kTicksPerDay + duration;
        } else {
            // Open-ended series reach the end of 2037, or a year past the start when that is
            // later.
            last = std::max(TicksOfCivil(CivilTime{2037, 12, 31, 23, 59, 59, 0}), start + kYearTicks);
        }
    }
    *from = record->StartDate;
    // Past the year 9999 no date is written.
    *until = FileTimeOf(std::min(last, TicksOfCivil(CivilTime{9999, 12, 31, 0, 0, 0, 0})));
}

// A null or empty name means the process zone. Returns the number of changes written, or -1 when
// the zone does not resolve or a date is missing.
int com_GetZoneChanges(const char* zoneName, const FILETIME* from, const FILETIME* until,
                       ZoneClockChange* out, int cap) {
    const NamedZone named = ZoneByName(zoneName ? zoneName : "");
    if (!named.zone || !from || !until) return -1;
    const double last = MillisOfTicks(TicksOf(*until));
    double at = MillisOfTicks(TicksOf(*from));
    int count = 0;
    icu::TimeZoneTransition change;
    // Each change's time becomes the next search start, and with inclusive false ICU then finds
    // the change after it. The loop stops when out is full, when no change remains, or when the
    // next change lies past until, so a cap of 0 or less yields 0.
    while (count < cap && named.zone->getNextTransition(at, false, change) && change.getTime() <= last) {
        at = change.getTime();
        const icu::TimeZoneRule* to = change.getTo();
        if (!to) break;
        // Stores the whole offset after the change and its daylight part, both in minutes east.
        // For example, a raw offset of +60 with savings of +60 gives 120 and 60.
        out[count++] = ZoneClockChange{FileTimeOf(TicksOfMillis(at)), (to->getRawOffset() + to->getDSTSavings()) / 60'000,
                                       to->getDSTSavings() / 60'000};
    }
    return count;
}

int com_SameZoneChanges(const char* first, const char* second, const FILETIME* from, const FILETIME* until) {
    // Unlike the other functions here, null or empty names are refused rather than meaning the
    // process zone.
    if (!first || !second || !*first || !*second || !from || !until) return 0;
    const NamedZone a = ZoneByName(first), b = ZoneByName(second);
    // The offsets at the span's start are compared before the transitions, so zones that differ
    // from the outset fail without the ICU comparison.
    if (!a.zone || !b.zone || !SameOffsetsAt(*a.zone, *b.zone, TicksOf(*from))) return 0;
    UErrorCode status = U_ZERO_ERROR;
    const bool same = a.zone->hasEquivalentTransitions(*b.zone, MillisOfTicks(TicksOf(*from)),
                                                       MillisOfTicks(TicksOf(*until)), false, status);
    // An ICU failure counts as not the same.
    return U_SUCCESS(status) && same ? 1 : 0;
}
