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
    short Type;
    int Interval;
    int Mask;   // weekdays, bit 0 Sunday
    int Index;  // 1-4, or kLastWeek
    int Month;
    int Day;
};

Pattern PatternOf(const mdat& Record, const CivilTime& LocalStart, int StartWeekday) {
    Pattern P{Record.Recur_Type, Record.Interval > 0 ? Record.Interval : 1,
              Record.DaysOfWeek & 0x7F, Record.Index, Record.Month, Record.Day};
    if (StartWeekday < 0 || StartWeekday > 6) StartWeekday = LocalStart.Weekday;
    if (P.Type == RECUR_WEEKDAYS) {
        P.Mask = kWeekdayMask;
        P.Interval = 1;
    }
    if (P.Mask == 0) P.Mask = 1 << StartWeekday;
    if (P.Index < 1 || P.Index > kLastWeek) P.Index = kLastWeek;
    if (P.Month < 1 || P.Month > 12) P.Month = LocalStart.Month;
    if (P.Day < 1 || P.Day > 31) P.Day = LocalStart.Day;
    return P;
}

// The Index-th day of the month whose weekday is in Mask (the last one for
// kLastWeek), as days since 1601.
int64_t NthWeekdayOfMonth(int Year, int Month, int Mask, int Index) {
    const int64_t First = DaysFromCivil(Year, Month, 1);
    const int Length = DaysInMonth(Year, Month);
    int64_t Found = -1;  // kLastWeek keeps the last match
    int Seen = 0;
    for (int D = 0; D < Length; ++D) {
        const int Weekday = static_cast<int>((First + D + 1) % 7);  // 1601-01-01 was a Monday
        if (!(Mask & (1 << Weekday))) continue;
        Found = First + D;
        if (++Seen == Index && Index != kLastWeek) break;
    }
    return Found;
}

int64_t ClampedDay(int Year, int Month, int Day) {
    return DaysFromCivil(Year, Month, std::min(Day, DaysInMonth(Year, Month)));
}

// Walks the local dates (days since 1601) of a pattern from the start date on.
class DateWalker {
public:
    DateWalker(const Pattern& P, const CivilTime& Start)
        : P_(P), Start_(Start), StartDay_(DaysFromCivil(Start.Year, Start.Month, Start.Day)) {}

    // The next date on or after the start, or -1 when the pattern has none
    // left within the walk's reach.
    int64_t Next() {
        for (int Guard = 0; Guard < 100000; ++Guard) {
            const int64_t Day = Candidate();
            if (Day < 0) return -1;
            if (Day >= StartDay_) return Day;
        }
        return -1;
    }

private:
    int64_t Candidate() {
        switch (P_.Type) {
        case RECUR_DAILY:
            return StartDay_ + Step_++ * P_.Interval;
        case RECUR_WEEKDAYS:
        case RECUR_WEEKLY: {
            // Days of the mask in every Interval-th week, weeks from Sunday.
            const int64_t WeekStart = StartDay_ - Start_.Weekday;
            while (true) {
                if (Step_ > 7 * 52 * 1000) return -1;
                const int64_t Week = Step_ / 7;
                const int Weekday = static_cast<int>(Step_ % 7);
                ++Step_;
                if (P_.Mask & (1 << Weekday)) return WeekStart + Week * 7 * P_.Interval + Weekday;
            }
        }
        case RECUR_MONTHLY:
        case RECUR_MONTHLY_NTH: {
            const int64_t Months = Start_.Month - 1 + Step_++ * P_.Interval;
            const int Year = Start_.Year + static_cast<int>(Months / 12);
            const int Month = static_cast<int>(Months % 12) + 1;
            return P_.Type == RECUR_MONTHLY ? ClampedDay(Year, Month, P_.Day)
                                            : NthWeekdayOfMonth(Year, Month, P_.Mask, P_.Index);
        }
        case RECUR_YEARLY:
        case RECUR_YEARLY_NTH: {
            const int Year = Start_.Year + static_cast<int>(Step_++ * P_.Interval);
            return P_.Type == RECUR_YEARLY ? ClampedDay(Year, P_.Month, P_.Day)
                                           : NthWeekdayOfMonth(Year, P_.Month, P_.Mask, P_.Index);
        }
        default:
            return -1;
        }
    }

    Pattern P_;
    CivilTime Start_;
    int64_t StartDay_;
    int64_t Step_ = 0;
};

int64_t NowTicks() { return TicksOfMillis(static_cast<double>(std::time(nullptr)) * 1000.0); }

struct LocalClock {
    NamedZone Zone;

    explicit LocalClock(const mdat& Record) : Zone(ZoneByName(Record.TimeZoneName)) {
        if (!Zone.Zone) Zone = ZoneByName("");
    }
    int64_t ToLocal(int64_t Utc) const {
        const ZoneOffsets Offsets = OffsetsAt(*Zone.Zone, Utc);
        return Utc + (Offsets.StandardMinutes + Offsets.DaylightMinutes) * kTicksPerMinute;
    }
    int64_t ToUtc(int64_t Local) const { return LocalToUtc(*Zone.Zone, Local); }
};

// The breakouts of a series by the local date of the occurrence each stands
// for, looked up once per series rather than once per occurrence.
class BreakoutDays {
public:
    BreakoutDays(const mdat& Record, const LocalClock& Clock) {
        for (int I = 0; I < Record.breakouts && I < MAX_BREAKOUTS; ++I)
            if (const mdat_breakout* Breakout = Record.BreakoutList[I])
                Days_.emplace(Clock.ToLocal(TicksOf(Breakout->BoOrig)) / kTicksPerDay, Breakout);
    }

    // The first breakout for the local date Day, or null.
    const mdat_breakout* On(int64_t Day) const {
        const auto Found = Days_.find(Day);
        return Found == Days_.end() ? nullptr : Found->second;
    }

private:
    std::map<int64_t, const mdat_breakout*> Days_;
};

// The record as it was before an occurrence was written into it.
class SavedSeries {
public:
    explicit SavedSeries(mdat& Record)
        : Record_(Record), Start_(Record.StartDate), End_(Record.EndDate),
          Type_(Record.Recur_Type), Breakouts_(Record.breakouts) {
        std::memcpy(Title_, Record.ApptTitle, sizeof Title_);
        std::memcpy(Location_, Record.Location, sizeof Location_);
    }
    ~SavedSeries() { Restore(); }

    void Restore() {
        Record_.StartDate = Start_;
        Record_.EndDate = End_;
        Record_.Recur_Type = Type_;
        Record_.breakouts = Breakouts_;
        std::memcpy(Record_.ApptTitle, Title_, sizeof Title_);
        std::memcpy(Record_.Location, Location_, sizeof Location_);
    }

private:
    mdat& Record_;
    FILETIME Start_, End_;
    short Type_;
    int Breakouts_;
    char Title_[sizeof(mdat::ApptTitle)];
    char Location_[sizeof(mdat::Location)];
};

void AppendDays(std::string& Rule, int Mask) {
    bool First = true;
    for (int D = 0; D < 7; ++D) {
        if (!(Mask & (1 << D))) continue;
        Rule += First ? "" : ",";
        Rule += kDayCodes[D];
        First = false;
    }
}

int BitCount(int Mask) {
    int Count = 0;
    for (; Mask; Mask &= Mask - 1) ++Count;
    return Count;
}

// BYMONTHDAY for a day that may lie past the month's end: that month's last.
void AppendMonthDay(std::string& Rule, int Day) {
    if (Day <= 28) {
        Rule += ";BYMONTHDAY=" + std::to_string(Day);
        return;
    }
    Rule += ";BYMONTHDAY=28";
    for (int D = 29; D <= Day; ++D) Rule.append(",").append(std::to_string(D));
    Rule += ";BYSETPOS=-1";
}

void AppendNthWeekday(std::string& Rule, const Pattern& P) {
    const int Position = P.Index == kLastWeek ? -1 : P.Index;
    Rule += ";BYDAY=";
    if (BitCount(P.Mask) == 1) {
        Rule += std::to_string(Position);
        AppendDays(Rule, P.Mask);
    } else {
        AppendDays(Rule, P.Mask);
        Rule += ";BYSETPOS=" + std::to_string(Position);
    }
}

}  // namespace

}  // namespace velcore_intl

using namespace velcore_intl;

int com_Genrrule(const mdat* Record, char* Out, size_t OutCap) {
    CopyText(Out, OutCap, "");
    if (!Record || Record->Recur_Type < RECUR_YEARLY || Record->Recur_Type > RECUR_WEEKDAYS)
        return 0;
    const LocalClock Clock(*Record);
    const CivilTime Start = CivilOfTicks(Clock.ToLocal(TicksOf(Record->StartDate)));
    const Pattern P = PatternOf(*Record, Start, Start.Weekday);

    std::string Rule;
    switch (P.Type) {
    case RECUR_DAILY: Rule = "FREQ=DAILY"; break;
    case RECUR_WEEKLY:
    case RECUR_WEEKDAYS: Rule = "FREQ=WEEKLY"; break;
    case RECUR_MONTHLY:
    case RECUR_MONTHLY_NTH: Rule = "FREQ=MONTHLY"; break;
    default: Rule = "FREQ=YEARLY"; break;
    }
    if (P.Interval > 1) Rule += ";INTERVAL=" + std::to_string(P.Interval);
    switch (P.Type) {
    case RECUR_WEEKLY:
    case RECUR_WEEKDAYS:
        Rule += ";BYDAY=";
        AppendDays(Rule, P.Mask);
        if (P.Interval > 1) Rule += ";WKST=SU";
        break;
    case RECUR_MONTHLY: AppendMonthDay(Rule, P.Day); break;
    case RECUR_MONTHLY_NTH: AppendNthWeekday(Rule, P); break;
    case RECUR_YEARLY:
        Rule += ";BYMONTH=" + std::to_string(P.Month);
        AppendMonthDay(Rule, P.Day);
        break;
    case RECUR_YEARLY_NTH:
        Rule += ";BYMONTH=" + std::to_string(P.Month);
        AppendNthWeekday(Rule, P);
        break;
    default: break;
    }
    if (Record->EndType == RECUR_END_AFTER && Record->Occurrences > 0) {
        Rule += ";COUNT=" + std::to_string(Record->Occurrences);
    } else if (Record->EndType == RECUR_END_BY_DATE && !com_DateIsNull(&Record->RecurEnd)) {
        const CivilTime Until = CivilOfTicks(TicksOf(Record->RecurEnd));
        char Text[32];
        std::snprintf(Text, sizeof Text, ";UNTIL=%04d%02d%02dT%02d%02d%02dZ", Until.Year,
                      Until.Month, Until.Day, Until.Hour, Until.Minute, Until.Second);
        Rule += Text;
    }
    if (Rule.size() >= OutCap) return 0;
    return static_cast<int>(CopyText(Out, OutCap, Rule));
}

int com_ExpandRecur(mdat* Record, OutputMsgProc OutputMsg, int UpcomingOnly, int* Count,
                    int StartWeekday, const char* WorkDir) {
    if (!Record || Record->Recur_Type < RECUR_YEARLY || Record->Recur_Type > RECUR_WEEKDAYS)
        return 0;
    const LocalClock Clock(*Record);
    const int64_t SeriesStart = TicksOf(Record->StartDate);
    const int64_t Duration = TicksOf(Record->EndDate) - SeriesStart;
    const int64_t LocalStart = Clock.ToLocal(SeriesStart);
    const int64_t TimeOfDay = LocalStart - LocalStart / kTicksPerDay * kTicksPerDay;
    const CivilTime Start = CivilOfTicks(LocalStart);
    const int64_t Now = NowTicks();

    int Limit = kMaxOccurrences;
    int64_t LastStart = INT64_MAX;
    if (Record->EndType == RECUR_END_AFTER && Record->Occurrences > 0) {
        Limit = std::min(Limit, Record->Occurrences);
    } else if (Record->EndType == RECUR_END_BY_DATE && !com_DateIsNull(&Record->RecurEnd)) {
        LastStart = TicksOf(Record->RecurEnd);
    } else {
        LastStart = std::max(SeriesStart, Now) + kOpenEndYears * 366 * kTicksPerDay;
    }

    const BreakoutDays Breakouts(*Record, Clock);
    SavedSeries Saved(*Record);
    DateWalker Walker(PatternOf(*Record, Start, StartWeekday), Start);
    for (int Seen = 0; Seen < Limit; ++Seen) {
        const int64_t Day = Walker.Next();
        if (Day < 0) break;
        int64_t OccurrenceStart = Clock.ToUtc(Day * kTicksPerDay + TimeOfDay);
        if (OccurrenceStart > LastStart) break;
        int64_t OccurrenceEnd = OccurrenceStart + Duration;
        const mdat_breakout* Breakout = Breakouts.On(Day);
        if (Breakout && Breakout->BoType == BO_DELETED) continue;
        if (Breakout) {
            OccurrenceStart = TicksOf(Breakout->BoStart);
            OccurrenceEnd = TicksOf(Breakout->BoEnd);
        }
        if (UpcomingOnly && OccurrenceEnd < Now) continue;
        if (Count) ++*Count;
        if (!OutputMsg) continue;
        Record->StartDate = FileTimeOf(OccurrenceStart);
        Record->EndDate = FileTimeOf(OccurrenceEnd);
        Record->Recur_Type = RECUR_NONE;
        Record->breakouts = 0;
        if (Breakout && Breakout->BoSubject[0])
            CopyText(Record->ApptTitle, sizeof Record->ApptTitle, Breakout->BoSubject);
        if (Breakout && Breakout->BoLocation[0])
            CopyText(Record->Location, sizeof Record->Location, Breakout->BoLocation);
        const int Answer = OutputMsg(Record, "", WorkDir, Count ? *Count - 1 : Seen);
        Saved.Restore();
        if (Answer == OUTPUT_STOP_JOB) return OUTPUT_STOP_JOB;
    }
    return 0;
}
