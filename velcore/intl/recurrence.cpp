// Recurrence of calendar records: the RRULE text of the record's pattern, and
// the expansion of a series into single occurrences. Both read the pattern in
// the wall time of the entry's zone, so an occurrence keeps its local time of
// day across daylight-saving changes. Weeks begin on Sunday; a day of the
// month past the month's end means its last day (the RRULE says so with
// BYSETPOS=-1).
#include "filetime.h"
#include "text_buffer.h"
#include "velcore_intl.h"
#include "zones.h"

#include <unicode/basictz.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

namespace velcore_intl {

namespace {

constexpr const char* kDayCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
constexpr int kWeekdayMask = 0x3E;  // Monday to Friday
constexpr int kLastWeek = 5;        // Index 5: the last matching day of the month
// A series without end is expanded this far past the later of its start and now.
constexpr int kOpenEndYears = 2;
// No pattern is expanded beyond this many occurrences.
constexpr int kMaxOccurrences = 36500;

// The pattern with its defaults filled in from the local start.
struct Pattern {
    short type;
    int interval;
    int mask;   // weekdays, bit 0 Sunday
    int index;  // 1-4, or kLastWeek
    int month;
    int day;
};

Pattern PatternOf(const mdat& record, const CivilTime& localStart, int startWeekday) {
    Pattern p{record.Recur_Type, record.Interval > 0 ? record.Interval : 1,
              record.DaysOfWeek & 0x7F, record.Index, record.Month, record.Day};
    if (startWeekday < 0 || startWeekday > 6) startWeekday = localStart.weekday;
    if (p.type == RECUR_WEEKDAYS) {
        p.mask = kWeekdayMask;
        p.interval = 1;
    }
    if (p.mask == 0) p.mask = 1 << startWeekday;
    if (p.index < 1 || p.index > kLastWeek) p.index = kLastWeek;
    if (p.month < 1 || p.month > 12) p.month = localStart.month;
    if (p.day < 1 || p.day > 31) p.day = localStart.day;
    return p;
}

// The index-th day of the month whose weekday is in mask (the last one for
// kLastWeek), as days since 1601.
int64_t NthWeekdayOfMonth(int year, int month, int mask, int index) {
    const int64_t first = DaysFromCivil(year, month, 1);
    const int length = DaysInMonth(year, month);
    int64_t found = -1;  // kLastWeek keeps the last match
    int seen = 0;
    for (int d = 0; d < length; ++d) {
        const int weekday = static_cast<int>((first + d + 1) % 7);  // 1601-01-01 was a Monday
        if (!(mask & (1 << weekday))) continue;
        found = first + d;
        if (++seen == index && index != kLastWeek) break;
    }
    return found;
}

int64_t ClampedDay(int year, int month, int day) {
    return DaysFromCivil(year, month, std::min(day, DaysInMonth(year, month)));
}

// Walks the local dates (days since 1601) of a pattern from the start date on.
class DateWalker {
public:
    DateWalker(const Pattern& p, const CivilTime& start)
        : p_(p), start_(start), startDay_(DaysFromCivil(start.year, start.month, start.day)) {}

    // The next date on or after the start, or -1 when the pattern has none
    // left within the walk's reach.
    int64_t Next() {
        for (int guard = 0; guard < 100000; ++guard) {
            const int64_t day = Candidate();
            if (day < 0) return -1;
            if (day >= startDay_) return day;
        }
        return -1;
    }

private:
    int64_t Candidate() {
        switch (p_.type) {
        case RECUR_DAILY:
            return startDay_ + step_++ * p_.interval;
        case RECUR_WEEKDAYS:
        case RECUR_WEEKLY: {
            // Days of the mask in every Interval-th week, weeks from Sunday.
            const int64_t weekStart = startDay_ - start_.weekday;
            while (true) {
                if (step_ > 7 * 52 * 1000) return -1;
                const int64_t week = step_ / 7;
                const int weekday = static_cast<int>(step_ % 7);
                ++step_;
                if (p_.mask & (1 << weekday)) return weekStart + week * 7 * p_.interval + weekday;
            }
        }
        case RECUR_MONTHLY:
        case RECUR_MONTHLY_NTH: {
            const int64_t months = start_.month - 1 + step_++ * p_.interval;
            const int year = start_.year + static_cast<int>(months / 12);
            const int month = static_cast<int>(months % 12) + 1;
            return p_.type == RECUR_MONTHLY ? ClampedDay(year, month, p_.day)
                                            : NthWeekdayOfMonth(year, month, p_.mask, p_.index);
        }
        case RECUR_YEARLY:
        case RECUR_YEARLY_NTH: {
            const int year = start_.year + static_cast<int>(step_++ * p_.interval);
            return p_.type == RECUR_YEARLY ? ClampedDay(year, p_.month, p_.day)
                                           : NthWeekdayOfMonth(year, p_.month, p_.mask, p_.index);
        }
        default:
            return -1;
        }
    }

    Pattern p_;
    CivilTime start_;
    int64_t startDay_;
    int64_t step_ = 0;
};

int64_t NowTicks() { return TicksOfMillis(static_cast<double>(std::time(nullptr)) * 1000.0); }

bool IsWholeDay(const mdat& record) {
    return record.AllDay || record.ApptType == APPT_ALLDAY || record.ApptType == APPT_ANNIVERSARY;
}

// The clock a series repeats on: its own zone's, or the job's for a series
// without one and for whole days, whose dates every reader hands on as the
// job's midnights.
struct LocalClock {
    NamedZone zone;

    explicit LocalClock(const mdat& record)
        : zone(ZoneByName(IsWholeDay(record) ? "" : record.TimeZoneName)) {
        if (!zone.zone) zone = ZoneByName("");
    }
    int64_t ToLocal(int64_t utc) const {
        const ZoneOffsets offsets = OffsetsAt(*zone.zone, utc);
        return utc + (offsets.standardMinutes + offsets.daylightMinutes) * kTicksPerMinute;
    }
    int64_t ToUtc(int64_t local) const { return LocalToUtc(*zone.zone, local); }
};

// The breakouts of a series by the local date of the occurrence each stands
// for, looked up once per series rather than once per occurrence.
class BreakoutDays {
public:
    BreakoutDays(const mdat& record, const LocalClock& clock) {
        for (int i = 0; i < record.breakouts && i < MAX_BREAKOUTS; ++i)
            if (const mdat_breakout* breakout = record.BreakoutList[i])
                days_.emplace(clock.ToLocal(TicksOf(breakout->BoOrig)) / kTicksPerDay, breakout);
    }

    // The first breakout for the local date day, or null.
    const mdat_breakout* On(int64_t day) const {
        const auto found = days_.find(day);
        return found == days_.end() ? nullptr : found->second;
    }

private:
    std::map<int64_t, const mdat_breakout*> days_;
};

// The record as it was before an occurrence was written into it.
class SavedSeries {
public:
    explicit SavedSeries(mdat& record)
        : record_(record), start_(record.StartDate), end_(record.EndDate),
          type_(record.Recur_Type), breakouts_(record.breakouts) {
        std::memcpy(title_, record.ApptTitle, sizeof title_);
        std::memcpy(location_, record.Location, sizeof location_);
    }
    ~SavedSeries() { Restore(); }

    void Restore() {
        record_.StartDate = start_;
        record_.EndDate = end_;
        record_.Recur_Type = type_;
        record_.breakouts = breakouts_;
        std::memcpy(record_.ApptTitle, title_, sizeof title_);
        std::memcpy(record_.Location, location_, sizeof location_);
    }

private:
    mdat& record_;
    FILETIME start_, end_;
    short type_;
    int breakouts_;
    char title_[sizeof(mdat::ApptTitle)];
    char location_[sizeof(mdat::Location)];
};

void AppendDays(std::string& rule, int mask) {
    bool first = true;
    for (int d = 0; d < 7; ++d) {
        if (!(mask & (1 << d))) continue;
        rule += first ? "" : ",";
        rule += kDayCodes[d];
        first = false;
    }
}

int BitCount(int mask) {
    int count = 0;
    for (; mask; mask &= mask - 1) ++count;
    return count;
}

// BYMONTHDAY for a day that may lie past the month's end: that month's last.
void AppendMonthDay(std::string& rule, int day) {
    if (day <= 28) {
        rule += ";BYMONTHDAY=" + std::to_string(day);
        return;
    }
    rule += ";BYMONTHDAY=28";
    for (int d = 29; d <= day; ++d) rule.append(",").append(std::to_string(d));
    rule += ";BYSETPOS=-1";
}

void AppendNthWeekday(std::string& rule, const Pattern& p) {
    const int position = p.index == kLastWeek ? -1 : p.index;
    rule += ";BYDAY=";
    if (BitCount(p.mask) == 1) {
        rule += std::to_string(position);
        AppendDays(rule, p.mask);
    } else {
        AppendDays(rule, p.mask);
        rule += ";BYSETPOS=" + std::to_string(position);
    }
}

}  // namespace

}  // namespace velcore_intl

using namespace velcore_intl;

int com_Genrrule(const mdat* record, char* out, size_t outCap) {
    CopyText(out, outCap, "");
    if (!record || record->Recur_Type < RECUR_YEARLY || record->Recur_Type > RECUR_WEEKDAYS)
        return 0;
    const LocalClock clock(*record);
    const CivilTime start = CivilOfTicks(clock.ToLocal(TicksOf(record->StartDate)));
    const Pattern p = PatternOf(*record, start, start.weekday);

    std::string rule;
    switch (p.type) {
    case RECUR_DAILY: rule = "FREQ=DAILY"; break;
    case RECUR_WEEKLY:
    case RECUR_WEEKDAYS: rule = "FREQ=WEEKLY"; break;
    case RECUR_MONTHLY:
    case RECUR_MONTHLY_NTH: rule = "FREQ=MONTHLY"; break;
    default: rule = "FREQ=YEARLY"; break;
    }
    if (p.interval > 1) rule += ";INTERVAL=" + std::to_string(p.interval);
    switch (p.type) {
    case RECUR_WEEKLY:
    case RECUR_WEEKDAYS:
        rule += ";BYDAY=";
        AppendDays(rule, p.mask);
        if (p.interval > 1) rule += ";WKST=SU";
        break;
    case RECUR_MONTHLY: AppendMonthDay(rule, p.day); break;
    case RECUR_MONTHLY_NTH: AppendNthWeekday(rule, p); break;
    case RECUR_YEARLY:
        rule += ";BYMONTH=" + std::to_string(p.month);
        AppendMonthDay(rule, p.day);
        break;
    case RECUR_YEARLY_NTH:
        rule += ";BYMONTH=" + std::to_string(p.month);
        AppendNthWeekday(rule, p);
        break;
    default: break;
    }
    if (record->EndType == RECUR_END_AFTER && record->Occurrences > 0) {
        rule += ";COUNT=" + std::to_string(record->Occurrences);
    } else if (record->EndType == RECUR_END_BY_DATE && !com_DateIsNull(&record->RecurEnd)) {
        // UNTIL takes the type of DTSTART: the last day of whole days, whose
        // DTSTART is a date; the instant otherwise.
        char text[32];
        if (IsWholeDay(*record)) {
            const CivilTime until = CivilOfTicks(clock.ToLocal(TicksOf(record->RecurEnd)));
            std::snprintf(text, sizeof text, ";UNTIL=%04d%02d%02d", until.year, until.month, until.day);
        } else {
            const CivilTime until = CivilOfTicks(TicksOf(record->RecurEnd));
            std::snprintf(text, sizeof text, ";UNTIL=%04d%02d%02dT%02d%02d%02dZ", until.year,
                          until.month, until.day, until.Hour, until.Minute, until.Second);
        }
        rule += text;
    }
    if (rule.size() >= outCap) return 0;
    return static_cast<int>(CopyText(out, outCap, rule));
}

int com_ExpandRecur(mdat* record, OutputMsgProc outputMsg, int upcomingOnly, int* count,
                    int startWeekday, const char* workDir) {
    if (!record || record->Recur_Type < RECUR_YEARLY || record->Recur_Type > RECUR_WEEKDAYS)
        return 0;
    const LocalClock clock(*record);
    const int64_t seriesStart = TicksOf(record->StartDate);
    const int64_t duration = TicksOf(record->EndDate) - seriesStart;
    const int64_t localStart = clock.ToLocal(seriesStart);
    const int64_t timeOfDay = localStart - localStart / kTicksPerDay * kTicksPerDay;
    const CivilTime start = CivilOfTicks(localStart);
    const int64_t now = NowTicks();

    int limit = kMaxOccurrences;
    int64_t lastStart = INT64_MAX;
    if (record->EndType == RECUR_END_AFTER && record->Occurrences > 0) {
        limit = std::min(limit, record->Occurrences);
    } else if (record->EndType == RECUR_END_BY_DATE && !com_DateIsNull(&record->RecurEnd)) {
        lastStart = TicksOf(record->RecurEnd);
    } else {
        lastStart = std::max(seriesStart, now) + kOpenEndYears * 366 * kTicksPerDay;
    }

    const BreakoutDays breakouts(*record, clock);
    SavedSeries saved(*record);
    DateWalker walker(PatternOf(*record, start, startWeekday), start);
    for (int seen = 0; seen < limit; ++seen) {
        const int64_t day = walker.Next();
        if (day < 0) break;
        int64_t occurrenceStart = clock.ToUtc(day * kTicksPerDay + timeOfDay);
        if (occurrenceStart > lastStart) break;
        int64_t occurrenceEnd = occurrenceStart + duration;
        const mdat_breakout* breakout = breakouts.On(day);
        if (breakout && breakout->BoType == BO_DELETED) continue;
        if (breakout) {
            occurrenceStart = TicksOf(breakout->BoStart);
            occurrenceEnd = TicksOf(breakout->BoEnd);
        }
        if (upcomingOnly && occurrenceEnd < now) continue;
        if (count) ++*count;
        if (!outputMsg) continue;
        record->StartDate = FileTimeOf(occurrenceStart);
        record->EndDate = FileTimeOf(occurrenceEnd);
        record->Recur_Type = RECUR_NONE;
        record->breakouts = 0;
        if (breakout && breakout->BoSubject[0])
            CopyText(record->ApptTitle, sizeof record->ApptTitle, breakout->BoSubject);
        if (breakout && breakout->BoLocation[0])
            CopyText(record->Location, sizeof record->Location, breakout->BoLocation);
        const int answer = outputMsg(record, "", workDir, count ? *count - 1 : seen);
        saved.Restore();
        if (answer == OUTPUT_STOP_JOB) return OUTPUT_STOP_JOB;
    }
    return 0;
}
