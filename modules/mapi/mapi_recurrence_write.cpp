// WriteRecurrencePattern: the record's recurrence as the pattern blob, the
// machine's zone structure and a display text, set on a new appointment or
// task.
#include "mapi_le_bytes.h"
#include "mapi_named_props.h"
#include "mapi_recurrence.h"
#include "mapi_timezone_definition.h"
#include "mapi_write_text.h"
#include "last_occurrence.h"
#include "whole_days.h"
#include "mapi/mapi_codepage.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kWeekMinutes = 7 * kDayMinutes;
constexpr uint16_t kReaderVersion = 0x3004, kWriterVersion = 0x3004;
constexpr uint32_t kReaderVersion2 = 0x3006, kWriterVersion2 = 0x3009;
constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// The longest title or place of a changed occurrence the pattern holds.
constexpr size_t kMaxExceptionText = 255;
// Property ids.
constexpr int kClipEndId = 0x8236, kDurationId = 0x8213, kZoneStructId = 0x8233, kAppointmentRecurId = 0x8216,
              kPatternTextId = 0x8232, kZoneTextId = 0x8234, kClipStartId = 0x8235, kRecurrenceTypeId = 0x8231,
              kRecurringId = 0x8223, kSideEffectsId = 0x8510, kSeriesZoneDefinitionId = 0x8260,
              kTaskRecurrenceId = 0x8116, kTaskRecurringId = 0x8126;
constexpr int kSideEffectsValue = 0x171;


bool IsNullDate(const FILETIME& date) { return com_DateIsNull(&date) != 0; }

// The clock the pattern keeps its wall times on: the series' own zone when
// the record carries one (a zone velcore knows, with its rules as the
// Outlook and calendar file readers give a series' zone, or one without
// daylight time), so the series repeats on its own days and hours whatever
// the machine's zone; else the machine's zone, on which whole days always
// are (the writer places them on the job's midnights).
class PatternClock {
public:
    PatternClock(const mdat& r, const FILETIME& seriesStart) {
        WindowsZoneInfo zone{};
        if (IsWholeDay(r) || !RecordZoneInfo(r, zone)) return;
        // A zone velcore does not know by its name is taken by the rules
        // the record gives.
        std::string name = r.TimeZoneName;
        char rule[256] = "";
        if (!com_GetTZInfo(name.c_str(), nullptr, nullptr, nullptr, &seriesStart) && !IsNullDate(r.TZStdDate) &&
            com_DefineRuleZone(name.c_str(), zone.Bias, zone.DaylightBias, &r.TZStdDate,
                               IsNullDate(r.TZDstDate) ? nullptr : &r.TZDstDate, rule, sizeof rule))
            name = rule;
        if (!com_GetTZInfo(name.c_str(), nullptr, nullptr, nullptr, &seriesStart)) return;
        name_ = name;
    }
    bool Own() const { return !name_.empty(); }
    // The zone's name as velcore's zones know it; empty for the machine's.
    const std::string& Name() const { return name_; }
    FILETIME Wall(const FILETIME& utc) const {
        FILETIME wall{};
        if (name_.empty()) com_TimeToLocal(&utc, &wall);
        else if (!com_TZFileTimeToLocalFileTime(&utc, name_.c_str(), &wall)) wall = utc;
        return wall;
    }

private:
    std::string name_;
};

std::chrono::year_month_day CivilOfMinutes(uint32_t minutes) {
    using namespace std::chrono;
    return year_month_day{sys_days{year{1601} / January / 1} + days{minutes / kDayMinutes}};
}

uint32_t MonthMinutes(int firstMonths) {
    uint32_t sum = 0;
    for (int m = 0; m < firstMonths; ++m) sum += kMonthLengths[m % 12] * kDayMinutes;
    return sum;
}

struct Shape {
    uint16_t frequency;
    uint16_t patternType;
    uint32_t period;
    uint32_t specific[2];
    int specificCount;
    uint32_t countNoEnd, countByDate;  // OccurrenceCount without end and with an end date
    std::string text;
};

std::string EveryText(const char* unit, int interval) {
    if (interval == 1) return std::string("every ") + unit;
    char text[48];
    std::snprintf(text, sizeof text, "every %d %ss", interval, unit);
    return text;
}

Shape ShapeOf(const mdat& r) {
    const uint32_t interval = static_cast<uint32_t>(r.Interval);
    const uint32_t occurrences = static_cast<uint32_t>(r.Occurrences);
    const uint32_t day = static_cast<uint32_t>(r.Day), mask = static_cast<uint32_t>(r.DaysOfWeek),
                   index = static_cast<uint32_t>(r.Index);
    auto monthly = [&](bool nth) {
        Shape s{RECUR_FREQ_MONTHLY, nth ? PATTERN_MONTH_NTH : PATTERN_MONTH, interval, {}, 0, 10, 10,
                EveryText("month", r.Interval)};
        if (nth) s.specific[0] = mask, s.specific[1] = index, s.specificCount = 2;
        else s.specific[0] = day, s.specificCount = 1;
        return s;
    };
    switch (r.Recur_Type) {
        case RECUR_WEEKDAYS:
            return Shape{RECUR_FREQ_DAILY, PATTERN_WEEK, 1, {0x3E, 0}, 1, 0, 10, "every weekday"};
        case RECUR_DAILY:
            return Shape{RECUR_FREQ_DAILY, PATTERN_DAY, interval * kDayMinutes, {}, 0, 10, 10, EveryText("day", r.Interval)};
        case RECUR_WEEKLY:
            return Shape{RECUR_FREQ_WEEKLY, PATTERN_WEEK, interval, {mask, 0}, 1, 0, 10, EveryText("week", r.Interval)};
        // A monthly pattern with a week of the month is on the n-th weekday,
        // one without on a day, whichever type the record names.
        case RECUR_MONTHLY: return monthly(r.Index != 0);
        case RECUR_MONTHLY_NTH: return monthly(r.Index != 0);
        case RECUR_YEARLY:
            return Shape{RECUR_FREQ_YEARLY, PATTERN_MONTH, 12, {day, 0}, 1, occurrences, occurrences, "yearly"};
        default:
            return Shape{RECUR_FREQ_YEARLY, PATTERN_MONTH_NTH, 12, {mask, index}, 2, occurrences, occurrences, "yearly"};
    }
}

// The recurrence type code of PidLidRecurrenceType.
int TypeCodeOf(int recurType) {
    switch (recurType) {
        case RECUR_DAILY:
        case RECUR_WEEKDAYS: return 1;
        case RECUR_WEEKLY: return 2;
        case RECUR_MONTHLY:
        case RECUR_MONTHLY_NTH: return 3;
        default: return 4;
    }
}

uint32_t FirstDateTimeOf(const mdat& r, const Shape& shape, uint32_t patternStart, uint32_t localStart) {
    const uint32_t interval = static_cast<uint32_t>(r.Interval);
    switch (shape.frequency) {
        case RECUR_FREQ_DAILY:
            if (shape.patternType == PATTERN_DAY) return patternStart % shape.period;
            [[fallthrough]];
        case RECUR_FREQ_WEEKLY: {
            const uint32_t span = shape.period * kWeekMinutes;
            uint32_t rest = patternStart % span;
            if (rest == 0) return 6 * kDayMinutes;
            if (rest < 6 * kDayMinutes) rest += span;
            return rest - kDayMinutes * static_cast<uint32_t>(WeekdayOfMinutes(localStart));
        }
        case RECUR_FREQ_MONTHLY: {
            const auto civil = CivilOfMinutes(localStart);
            const uint32_t year = static_cast<uint32_t>(static_cast<int>(civil.year()) - 1601);
            const uint32_t month = static_cast<unsigned>(civil.month());
            const uint32_t k = ((12 % interval) * (year % interval) % interval + month - 1) % interval;
            return MonthMinutes(static_cast<int>(k));
        }
        default: {
            const int month = r.Month >= 1 && r.Month <= 12
                                  ? r.Month
                                  : static_cast<int>(static_cast<unsigned>(CivilOfMinutes(localStart).month()));
            return MonthMinutes(month - 1);
        }
    }
}

std::string ZoneStructOf(const WindowsZoneInfo& zone) {
    std::string out;
    auto date = [&](const WindowsZoneRule& rule) {
        PutLe16(out, 0);  // year
        PutLe16(out, static_cast<uint32_t>(rule.Month));
        PutLe16(out, static_cast<uint32_t>(rule.DayOfWeek));
        PutLe16(out, static_cast<uint32_t>(rule.Week));
        PutLe16(out, static_cast<uint32_t>(rule.Hour));
        PutLe16(out, static_cast<uint32_t>(rule.Minute));
        PutLe32(out, 0);  // seconds and milliseconds
    };
    PutLe32(out, static_cast<uint32_t>(zone.Bias));
    PutLe32(out, 0);
    PutLe32(out, static_cast<uint32_t>(zone.DaylightBias));
    PutLe16(out, 0);
    date(zone.StandardDate);
    PutLe16(out, 0);
    date(zone.DaylightDate);
    return out;
}

// The zone's description: the display text of a series' own zone, else
// its offset ("(UTC-08:00)", "UTC" for none).
std::string ZoneTextOf(const std::string& name, int bias) {
    if (const std::string display = ZoneDisplayText(ZoneKeyName(name)); !display.empty()) return display;
    if (bias == 0) return "UTC";
    char text[32];
    std::snprintf(text, sizeof text, "(UTC%+.2d:%.2d)", -bias / 60, std::abs(bias % 60));
    return text;
}

// The exception records, then the blocks that follow them: the first
// reserved block, one extended exception per record (its change highlight,
// and the Unicode title and place of one that has its own) and the second
// reserved block, all reserved blocks empty.
void PutExceptions(std::string& p, const std::vector<PatternException>& exceptions) {
    const auto times = [&](const PatternException& e) {
        PutLe32(p, FileTimeToMinutes(e.start, false));
        PutLe32(p, FileTimeToMinutes(e.end, false));
        PutLe32(p, FileTimeToMinutes(e.original, false));
    };
    const auto narrow = [&](const std::string& text) {
        std::string bytes = CodePageText(text, mapi::kWesternCodePage);
        if (bytes.size() > kMaxExceptionText) bytes.resize(kMaxExceptionText);
        PutLe16(p, static_cast<uint32_t>(bytes.size() + 1));
        PutLe16(p, static_cast<uint32_t>(bytes.size()));
        p += bytes;
    };
    const auto wide = [&](const std::string& text) {
        const std::u16string units = WideText(text, kMaxExceptionText);
        PutLe16(p, static_cast<uint32_t>(units.size()));
        for (char16_t c : units) PutLe16(p, c);
    };
    PutLe16(p, static_cast<uint32_t>(exceptions.size()));
    for (const PatternException& e : exceptions) {
        times(e);
        PutLe16(p, e.Flags());
        if (!e.subject.empty()) narrow(e.subject);
        if (!e.location.empty()) narrow(e.location);
        if (e.timedOfWholeDays) PutLe32(p, 0);  // its SubType: not all day
    }
    PutLe32(p, 0);
    for (const PatternException& e : exceptions) {
        PutLe32(p, 4);  // the change highlight: its size and no bits
        PutLe32(p, 0);
        PutLe32(p, 0);
        // Times and texts follow only for a record that changes the title or
        // the place.
        if (e.subject.empty() && e.location.empty()) continue;
        times(e);
        if (!e.subject.empty()) wide(e.subject);
        if (!e.location.empty()) wide(e.location);
        PutLe32(p, 0);
    }
    PutLe32(p, 0);
}

}  // namespace

RecurrenceBlobs BuildRecurrencePattern(mdat* Record, const FILETIME& SeriesStart) {
    mdat& r = *Record;
    RecurrenceBlobs out;
    std::sort(r.BreakoutList, r.BreakoutList + r.breakouts, CompareBreakoutOrig);

    if (r.EndType == RECUR_END_BY_DATE && r.Occurrences == 0) r.Occurrences = 1;
    if (IsNullDate(r.RecurEnd)) com_Create_FileTime(12, 31, 2099, 8, 0, 0, &r.RecurEnd);
    if (r.Interval <= 0) r.Interval = 1;

    const PatternClock clock(r, SeriesStart);
    WindowsZoneInfo zone{};
    if (!clock.Own() || !RecordZoneInfo(r, zone)) com_GetProcessZoneInfo(&zone, &SeriesStart);
    out.zone = ZoneStructOf(zone);
    out.zoneText = ZoneTextOf(clock.Own() ? r.TimeZoneName : "", zone.Bias);
    // A series on the machine's clock names no zone of its own: the zone
    // definition written with it is the machine's too.
    if (!clock.Own() && r.TimeZoneName[0] && !IsNullDate(r.TZStdDate) && !IsWholeDay(r))
        com_Log("VL Warning: %s: the zone %s is not known, the series is written on the job's clock", r.ApptTitle,
                r.TimeZoneName);
    if (!clock.Own()) r.TimeZoneName[0] = '\0';
    out.definition = TimeZoneDefinitionBlob(ZoneDefinitionOf(r), kZoneRuleEffective | kZoneRuleOfSeries);

    // The changed occurrences on the pattern's clock; the record keeps its
    // own dates (it may be written again, into the next file of a roll-over).
    for (int b = 0; b < r.breakouts; ++b) {
        const mdat_breakout& breakout = *r.BreakoutList[b];
        if (breakout.BoType == BO_DELETED) continue;
        PatternException& e = out.exceptions.emplace_back();
        e.breakout = b;
        e.start = clock.Wall(breakout.BoStart);
        e.end = clock.Wall(breakout.BoEnd);
        e.original = clock.Wall(breakout.BoOrig);
        if (breakout.BoSubject[0] && std::strcmp(breakout.BoSubject, r.ApptTitle) != 0) e.subject = breakout.BoSubject;
        if (breakout.BoLocation[0] && std::strcmp(breakout.BoLocation, r.Location) != 0) e.location = breakout.BoLocation;
        e.timedOfWholeDays = IsWholeDay(r) && !IsWholeDayOccurrence(breakout);
    }
    const uint32_t changed = static_cast<uint32_t>(out.exceptions.size());

    const Shape shape = ShapeOf(r);
    out.typeCode = TypeCodeOf(r.Recur_Type);
    // Whole days last their days on the wall clock, over a daylight change too.
    const bool wholeDay = IsWholeDay(r);
    const FILETIME durationEnd = wholeDay ? clock.Wall(r.EndDate) : r.EndDate;
    const FILETIME durationStart = wholeDay ? clock.Wall(r.StartDate) : r.StartDate;
    out.duration = static_cast<int>(FileTimeToMinutes(durationEnd, false) - FileTimeToMinutes(durationStart, false));
    const uint32_t localStart = FileTimeToMinutes(clock.Wall(r.StartDate), false);
    const uint32_t startOffset = localStart % kDayMinutes;
    const uint32_t patternStart = FileTimeToMinutes(clock.Wall(SeriesStart), true);

    uint32_t endCode = PATTERN_END_AFTER_COUNT, occurrenceCount = static_cast<uint32_t>(r.Occurrences);
    uint32_t endDate = kPatternNoEndDate;
    if (r.EndType == RECUR_END_NEVER) {
        endCode = PATTERN_END_NEVER;
        occurrenceCount = shape.countNoEnd;
    } else {
        if (r.EndType == RECUR_END_BY_DATE) {
            endCode = PATTERN_END_BY_DATE;
            occurrenceCount = shape.countByDate;
        }
        // The pattern ends on the day of its last occurrence, on its own
        // clock: the day of an end given as an instant would take in that
        // day's occurrence when the instant comes before it.
        endDate = FileTimeToMinutes(clock.Wall(LastPatternStart(r, clock.Name().c_str())), true);
    }

    out.text = shape.text;
    char until[64] = "";
    if (r.Occurrences != 0) {
        std::snprintf(until, sizeof until, " for %d occurrences", r.Occurrences);
    } else {
        const auto civil = CivilOfMinutes(FileTimeToMinutes(r.RecurEnd, false));
        if (static_cast<int>(civil.year()) > 1990)
            std::snprintf(until, sizeof until, " until %u/%u/%d", static_cast<unsigned>(civil.month()),
                          static_cast<unsigned>(civil.day()), static_cast<int>(civil.year()));
    }
    out.text += until;

    std::string& p = out.pattern;
    PutLe16(p, kReaderVersion);
    PutLe16(p, kWriterVersion);
    PutLe16(p, shape.frequency);
    PutLe16(p, shape.patternType);
    PutLe16(p, 0);  // Gregorian
    PutLe32(p, FirstDateTimeOf(r, shape, patternStart, localStart));
    PutLe32(p, shape.period);
    PutLe32(p, 0);  // not sliding
    for (int i = 0; i < shape.specificCount; ++i) PutLe32(p, shape.specific[i]);
    PutLe32(p, endCode);
    PutLe32(p, occurrenceCount);
    PutLe32(p, 0);  // the week starts on Sunday
    PutLe32(p, static_cast<uint32_t>(r.breakouts));
    for (int b = 0; b < r.breakouts; ++b) PutLe32(p, FileTimeToMinutes(clock.Wall(r.BreakoutList[b]->BoOrig), true));
    PutLe32(p, changed);
    for (const PatternException& e : out.exceptions) PutLe32(p, FileTimeToMinutes(e.start, true));
    PutLe32(p, patternStart);
    PutLe32(p, endDate);
    PutLe32(p, kReaderVersion2);
    PutLe32(p, kWriterVersion2);
    PutLe32(p, startOffset);
    PutLe32(p, startOffset + static_cast<uint32_t>(out.duration));
    PutExceptions(p, out.exceptions);
    p.resize(std::max(kMinPatternBytes, p.size()), '\0');
    return out;
}

RecurrenceBlobs WriteRecurrencePattern(mdat* Record, mapi::IMessage* Message, const FILETIME& SeriesStart,
                                       bool IsAppointment) {
    RecurrenceBlobs blobs = BuildRecurrencePattern(Record, SeriesStart);
    const std::string pattern = BytesToHexText(blobs.pattern);
    if (!IsAppointment) {
        SetNamedProp(NPS_TASK, Message, kTaskRecurrenceId, pattern, 0, nullptr, NPK_BINARY);
        SetNamedProp(NPS_TASK, Message, kTaskRecurringId, "", 1, nullptr, NPK_BOOLEAN);
        return blobs;
    }
    SetNamedProp(NPS_APPOINTMENT, Message, kClipEndId, "", 0, &Record->RecurEnd, NPK_SYSTIME);
    SetNamedProp(NPS_APPOINTMENT, Message, kDurationId, "", blobs.duration, nullptr, NPK_LONG);
    SetNamedProp(NPS_APPOINTMENT, Message, kZoneStructId, BytesToHexText(blobs.zone), 0, nullptr, NPK_BINARY);
    SetNamedProp(NPS_APPOINTMENT, Message, kAppointmentRecurId, pattern, 0, nullptr, NPK_BINARY);
    SetNamedProp(NPS_APPOINTMENT, Message, kPatternTextId, blobs.text, 0, nullptr, NPK_STRING8);
    SetNamedProp(NPS_APPOINTMENT, Message, kZoneTextId, blobs.zoneText, 0, nullptr, NPK_STRING8);
    SetNamedProp(NPS_APPOINTMENT, Message, kClipStartId, "", 0, &Record->StartDate, NPK_SYSTIME);
    SetNamedProp(NPS_APPOINTMENT, Message, kRecurrenceTypeId, "", blobs.typeCode, nullptr, NPK_LONG);
    SetNamedProp(NPS_APPOINTMENT, Message, kRecurringId, "", blobs.typeCode, nullptr, NPK_BOOLEAN);
    SetNamedPropAddr(NPA_COMMON, Message, kSideEffectsId, "", kSideEffectsValue, NPK_LONG);
    SetNamedProp(NPS_APPOINTMENT, Message, kSeriesZoneDefinitionId, BytesToHexText(blobs.definition), 0, nullptr,
                 NPK_BINARY);
    return blobs;
}
