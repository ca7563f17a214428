/*
 * Reads repeat rules of two kinds into the record's recurrence fields. VcsDecodeRule picks the
 * kind by "FREQ". iCalendar rules go to VcsDecodeRRule, which reads named parts. Older vCalendar
 * rules go to VcsDecodeVcs10Rule, which reads a leading letter code, an interval, weekday codes, a
 * "#count" and an end stamp. Both fill what the rule leaves out from the record's start read in
 * its zone, so StartDate and the zone fields must be set first. Weekly results go through
 * VcsAlignWeekday, which may move StartDate and EndDate forward; VcsDetectAllDay separately turns
 * midnight-starting entries into all-day ones.
 */
#include "vcs_rules.h"

#include "filetime_ticks.h"
#include "vcs_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Index meaning the last week of a month; both decoders clamp any negative or larger index to it.
constexpr int kLastWeek = 5;
// Bit D stands for day D with Sunday as 0, so Monday to Friday are bits 1 to 5: 2+4+8+16+32 = 62.
constexpr int kWeekdays = 62;  // Monday to Friday
constexpr const char* kDayCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// Only the first two letters are compared, case ignored: "mo" gives 1<<1 = 2, and an unknown code
// gives 0, adding nothing to a mask.
int DayBit(const char* Code) {
    for (int D = 0; D < 7; ++D)
        if (strncasecmp(Code, kDayCodes[D], 2) == 0) return 1 << D;
    return 0;
}

// The value of NAME= in an RRULE, up to ';'; Found tells whether it is there.
std::string RulePart(const char* Rule, const char* Name, bool& Found) {
    // VcsParam finds Name anywhere in the rule, case ignored, and stops at ';' or the rule's end.
    return VcsParam(Rule, Name, ";", &Found);
}

// A number part within [Low, High]; logs and answers false otherwise.
bool RuleNumber(const char* Rule, const char* Name, int Low, int High, int& Value) {
    bool Found = false;
    const std::string Text = RulePart(Rule, Name, Found);
    if (!Found) return false;
    bool Ok = false;
    // Value is written even when the answer is false; callers read it only after true.
    Value = VcsNumber(Text.c_str(), &Ok);
    if (Ok && Value >= Low && Value <= High) return true;
    com_Log("VL Warning: repeat rule value %s%s ignored (%s)", Name, Text.c_str(), Rule);
    return false;
}

// "1+" .. "5+", "1-", "2-" of an MP or YM rule.
int VcsIndex(const char* Rule) {
    // The first text found anywhere in the rule wins, in table order; "MP1 1- FR" gives kLastWeek,
    // and a rule with none of them gives 0.
    static const struct { const char* Text; int Index; } kIndexes[] = {
        {"1+", 1}, {"2+", 2}, {"3+", 3}, {"4+", 4}, {"5+", 5}, {"1-", kLastWeek}, {"2-", 3}};
    for (const auto& I : kIndexes)
        if (std::strstr(Rule, I.Text)) return I.Index;
    return 0;
}

// The weekday names anywhere in a vCalendar rule; none: the start's weekday.
int VcsWeekdays(const char* Rule, const VcsLocalTime& Start) {
    int Mask = 0;
    for (int D = 0; D < 7; ++D)
        if (com_FindNoCase(Rule, kDayCodes[D], 0)) Mask |= 1 << D;
    // With no code, a start on a Thursday gives 1<<4 = 16.
    return Mask ? Mask : 1 << Start.Weekday;
}

// The number right after the first occurrence of Letters, or Default.
int NumberAfter(const char* Rule, const char* Letters, int Default) {
    // Letters "" matches at Rule itself, which lets callers read the number right after a letter
    // code: ("2 MO", "") gives 2.
    const char* At = std::strstr(Rule, Letters);
    if (!At) return Default;
    bool Ok = false;
    const int Value = VcsNumber(At + std::strlen(Letters), &Ok);
    // No digits right after Letters give Default: " MO" read after the "W" of "W MO" gives 1.
    return Ok ? Value : Default;
}

}  // namespace

void AddMinutes(FILETIME& Date, long long Minutes) {
    // Minutes become ticks through seconds; a negative count is cast to an unsigned value before
    // the addition.
    Date = TicksToFileTime(FileTimeTicks(Date) + static_cast<uint64_t>(Minutes * 60) * kTicksPerSecond);
}

void VcsDecodeRRule(const char* Rule, mdat& Record, const VcsSettings& Settings,
                    const VcsZoneState& Zones) {
    // The start in the record's zone, so the weekday, day and month that fill omitted parts are
    // the local ones.
    const VcsLocalTime Start = VcsLocalOf(Record.StartDate, Record, Settings, &Zones);
    bool Found = false;
    const std::string Freq = RulePart(Rule, "FREQ=", Found);
    // Only FREQ's first letter is checked: "WEEKLY" and "w" both give RECUR_WEEKLY; an empty or
    // other FREQ leaves the record's recurrence fields untouched.
    const char Kind = Freq.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(Freq[0])));
    switch (Kind) {
    case 'D': Record.Recur_Type = RECUR_DAILY; break;
    case 'W': Record.Recur_Type = RECUR_WEEKLY; break;
    case 'M': Record.Recur_Type = RECUR_MONTHLY; break;
    case 'Y': Record.Recur_Type = RECUR_YEARLY; break;
    default:
        com_Log("VL Warning: repeat rule without a known FREQ ignored (%s)", Rule);
        return;
    }
    // Defaults of no end and an interval of 1, each replaced only by a valid part.
    Record.EndType = RECUR_END_NEVER;
    Record.Interval = 1;
    int Value = 0;
    if (RuleNumber(Rule, "INTERVAL=", 1, 100000, Value)) Record.Interval = Value;
    // A valid UNTIL below overrides this end type with RECUR_END_BY_DATE.
    if (RuleNumber(Rule, "COUNT=", 1, 100000, Value)) {
        Record.Occurrences = Value;
        Record.EndType = RECUR_END_AFTER;
    }
    // BYSETPOS 0 to 5 is kept as it is; any negative value or one above 5 means the last week, so
    // -1 gives 5.
    if (RuleNumber(Rule, "BYSETPOS=", -366, 366, Value)) Record.Index = Value < 0 || Value > 5 ? kLastWeek : Value;
    const std::string Until = RulePart(Rule, "UNTIL=", Found);
    if (Found) {
        // The date decoder reads a value after a ':'. A date-only end takes in
        // its whole day: on the clock of the series' zone for a timed series,
        // so that the end does not move with the zone the job runs in, and
        // on the job's clock for a whole-day series, whose days are kept on
        // it (its wall time read as floating). A whole-day series ended by a
        // time (some writers give the day's UTC midnight) ends on that date.
        const bool DateOnly = Until.size() == 8 || (Record.AllDay && Until.size() > 8);
        // UNTIL=20241231 on a timed series becomes ":20241231T235900", prefixed by the record's
        // TZID when it has one; UNTIL=20241231T050000Z on a whole-day series is cut to its date
        // and gets T235900 as well.
        std::string Text = ":" + Until.substr(0, DateOnly ? 8 : std::string::npos) + (DateOnly ? "T235900" : "");
        if (DateOnly && !Record.AllDay && Record.TimeZoneName[0])
            Text = std::string(";TZID=\"") + Record.TimeZoneName + "\"" + Text;
        VcsDecodeDate(Text.c_str(), Settings, Zones, Record.RecurEnd);
        // A value the decoder cannot read leaves RecurEnd null, and the end type stays what COUNT
        // or the default set.
        if (!com_DateIsNull(&Record.RecurEnd)) Record.EndType = RECUR_END_BY_DATE;
        else com_Log("VL Warning: repeat rule end %s ignored (%s)", Until.c_str(), Rule);
    }
    int ByMonth = 0, ByMonthDay = 0;
    const bool HasMonth = RuleNumber(Rule, "BYMONTH=", 1, 12, ByMonth);
    // The last day of the month (-1) is day 31, which a shorter month clips.
    bool HasMonthDay = RuleNumber(Rule, "BYMONTHDAY=", -1, 31, ByMonthDay) && ByMonthDay != 0;
    if (HasMonthDay && ByMonthDay == -1) ByMonthDay = 31;

    const std::string Days = RulePart(Rule, "BYDAY=", Found);
    if (Found) {
        bool HasIndex = false;
        // A leading number is the index: "2MO" gives 2 and "-1FR" gives -1, clamped to 5 at the
        // end; "MO,WE" has none and keeps any BYSETPOS index.
        const int Index = VcsNumber(Days.c_str(), &HasIndex);
        if (HasIndex) Record.Index = Index;
        int Mask = 0;
        // Each letter pair is read as one code, the loop skipping its second letter; digits, signs
        // and commas are passed over, so "1MO,-1FR" gives 2|32 = 34.
        for (size_t At = 0; At + 1 < Days.size(); ++At)
            if (std::isalpha(static_cast<unsigned char>(Days[At]))) {
                Mask |= DayBit(Days.c_str() + At);
                ++At;
            }
        Record.DaysOfWeek = Mask;
        // Only a daily rule on exactly Monday to Friday becomes the weekdays type; other days on a
        // daily rule just fill DaysOfWeek.
        if (Record.Recur_Type == RECUR_DAILY && Mask == kWeekdays) Record.Recur_Type = RECUR_WEEKDAYS;
    }
    if (Record.Recur_Type == RECUR_WEEKLY) {
        // A weekly rule without BYDAY repeats on the start's weekday; alignment then moves the
        // start onto the first listed day.
        if (Record.DaysOfWeek == 0) Record.DaysOfWeek = 1 << Start.Weekday;
        VcsAlignWeekday(Record, Settings, &Zones);
    } else if (Record.Recur_Type == RECUR_YEARLY) {
        Record.Month = HasMonth ? ByMonth : Start.Month;
        // An n-th weekday of the month: the yearly form of it.
        if (Record.Index != 0 && Record.DaysOfWeek != 0 && !HasMonthDay) {
            Record.Recur_Type = RECUR_YEARLY_NTH;
        } else {
            // A plain yearly date: any index is dropped, and the day comes from BYMONTHDAY or else
            // the start.
            Record.Index = 0;
            Record.Day = HasMonthDay ? ByMonthDay : Start.Day;
        }
    } else if (Record.Recur_Type == RECUR_MONTHLY && Record.Index == 0 && Record.DaysOfWeek != 0 && !HasMonthDay &&
               Record.Interval == 1) {
        // Every such weekday of every month is a weekly series on those days.
        Record.Recur_Type = RECUR_WEEKLY;
        // The start is moved onto the first of those weekdays, as for a weekly rule.
        VcsAlignWeekday(Record, Settings, &Zones);
    } else if (Record.Recur_Type == RECUR_MONTHLY) {
        // With an interval above 1 there is no weekly form, so the series falls back to the
        // start's day of the month, with a log line.
        if (Record.Index == 0 && Record.DaysOfWeek != 0 && !HasMonthDay)
            com_Log("VL Warning: repeat rule on every %s of every %d months taken as monthly on day %d (%s)",
                    Days.c_str(), Record.Interval, Start.Day, Rule);
        if (Record.Index == 0) {
            Record.Day = HasMonthDay ? ByMonthDay : Start.Day;
        } else if (!HasMonthDay) {
            Record.Recur_Type = RECUR_MONTHLY_NTH;
            // An n-th of all seven days (127) or of no day is read as the n-th of the start's
            // weekday.
            if (Record.DaysOfWeek == 127 || Record.DaysOfWeek == 0) Record.DaysOfWeek = 1 << Start.Weekday;
        } else {
            // With both an index and a BYMONTHDAY, the index is dropped and the start's day is
            // used, not the BYMONTHDAY.
            Record.Index = 0;
            Record.Day = Start.Day;
        }
    }
    // Every type leaves an index within 0 to 5: "-2MO" gives 5, as does "7MO".
    if (Record.Index < 0) Record.Index = kLastWeek;
    if (Record.Index > kLastWeek) Record.Index = kLastWeek;
}

void VcsDecodeVcs10Rule(const char* Rule, mdat& Record, const VcsSettings& Settings,
                        const VcsZoneState* Zones) {
    // Zones may be null here; the start still supplies the default weekday.
    const VcsLocalTime Start = VcsLocalOf(Record.StartDate, Record, Settings, Zones);
    bool HasEnd = false;
    // Only the first 'T' followed by six characters and a 'Z' and preceded by eight is tried, even
    // if its date fails to parse. "W2 MO WE 20241231T000000Z" gives 2024-12-31, its time of day
    // dropped.
    for (const char* T = std::strchr(Rule, 'T'); T; T = std::strchr(T + 1, 'T')) {
        if (std::strlen(T) < 8 || T[7] != 'Z' || T - Rule < 8) continue;
        const char* Word = T - 8;
        int Year = 0, Month = 0, Day = 0;
        if (std::sscanf(Word, "%4d%2d%2d", &Year, &Month, &Day) == 3 &&
            com_Create_FileTime(Month, Day, Year, 20, 0, 0, &Record.RecurEnd))
            HasEnd = true;
        break;
    }
    // Leading blanks are skipped for the letter codes; the "#" count is still read from the whole
    // Rule.
    const char* Text = Rule + std::strspn(Rule, " ");
    if (VcsBegins(Text, "MD")) {
        Record.Recur_Type = RECUR_MONTHLY;
        Record.Interval = NumberAfter(Text + 2, "", 1);
        const char* Space = std::strchr(Text, ' ');
        // "MD2 15" repeats every 2 months on day 15; without a space, day 1.
        Record.Day = Space ? NumberAfter(Space, " ", 1) : 1;
    } else if (VcsBegins(Text, "MP")) {
        Record.Recur_Type = RECUR_MONTHLY_NTH;
        Record.Interval = NumberAfter(Text + 2, "", 1);
        Record.DaysOfWeek = VcsWeekdays(Text + 2, Start);
        // "MP1 1+ MO #5": interval 1, Mondays, index 1 from "1+".
        Record.Index = VcsIndex(Text);
    } else if (VcsBegins(Text, "Y")) {
        Record.Recur_Type = RECUR_YEARLY;
        // "YM1 6" reads interval 1 and month 6; a two-letter code alone keeps interval 1.
        Record.Interval = std::strlen(Text) > 2 ? NumberAfter(Text + 2, "", 1) : 1;
        const char* Space = std::strchr(Text, ' ');
        Record.Month = Space ? NumberAfter(Space, " ", 1) : 1;
        // The day is taken from the start in UTC, not in the record's zone as Start is.
        Record.Day = VcsCivilOf(Record.StartDate, 0).Day;  // its UTC day
        // "BYM=" anywhere turns the yearly date into an n-th weekday form.
        if (com_FindNoCase(Text, "BYM=", 0)) {
            Record.Recur_Type = RECUR_YEARLY_NTH;
            Record.DaysOfWeek = VcsWeekdays(Text + 2, Start);
            Record.Index = VcsIndex(Text);
        }
    } else if (VcsBegins(Text, "W")) {
        Record.Recur_Type = RECUR_WEEKLY;
        Record.Interval = NumberAfter(Text + 1, "", 1);
        if (Record.Interval == 0) {
            com_Log("VL Error: zero interval found for rrule (%s)", Rule);
            Record.Interval = 1;
        }
        Record.DaysOfWeek = VcsWeekdays(Text + 1, Start);
        // The end moves one day later, and VcsAlignWeekday below takes that later end as its
        // limit.
        if (HasEnd) AddMinutes(Record.RecurEnd, kMinutesPerDay);
        VcsAlignWeekday(Record, Settings, Zones);
    } else if (VcsBegins(Text, "D")) {
        Record.Recur_Type = RECUR_DAILY;
        Record.Interval = NumberAfter(Text + 1, "", 1);
        Record.DaysOfWeek = 0;
    } else {
        com_Log("VL Warning: repeat rule not understood (%s)", Rule);
        return;
    }
    // A negative interval, such as "D-3", becomes 1 here; weekly zero was already handled.
    if (Record.Interval <= 0) {
        com_Log("VL Warning: repeat interval %d taken as 1 (%s)", Record.Interval, Rule);
        Record.Interval = 1;
    }
    // "#5" gives 5 occurrences, while "#0" or no '#' gives no count; an end date wins when both
    // are there.
    const int Count = NumberAfter(Rule, "#", 0);
    Record.EndType = HasEnd ? RECUR_END_BY_DATE : Count > 0 ? RECUR_END_AFTER : RECUR_END_NEVER;
    Record.Occurrences = Count > 0 ? Count : 0;
}

void VcsDecodeRule(const char* Rule, mdat& Record, const VcsSettings& Settings,
                   const VcsZoneState& Zones) {
    // "FREQ" anywhere, case ignored, makes it an iCalendar rule.
    if (com_FindNoCase(Rule, "FREQ", 0)) VcsDecodeRRule(Rule, Record, Settings, Zones);
    else VcsDecodeVcs10Rule(Rule, Record, Settings, &Zones);
}

void VcsAlignWeekday(mdat& Record, const VcsSettings& Settings, const VcsZoneState* Zones) {
    // With no weekday bit there is nothing to align to.
    if ((Record.DaysOfWeek & 0x7F) == 0) return;
    const bool HasEnd = Record.EndType == RECUR_END_BY_DATE && !com_DateIsNull(&Record.RecurEnd);
    for (int Day = 0; Day < 7; ++Day) {
        // The local weekday is recomputed each pass because StartDate moved a day. A Thursday
        // start with MO|WE (10) moves 4 days to Monday.
        const VcsLocalTime Local = VcsLocalOf(Record.StartDate, Record, Settings, Zones);
        if (Record.DaysOfWeek & (1 << Local.Weekday)) return;
        FILETIME Next = Record.StartDate;
        AddMinutes(Next, kMinutesPerDay);
        // The step that would pass a set end is not taken, leaving the start on a day outside the
        // mask.
        if (HasEnd && FileTimeTicks(Next) > FileTimeTicks(Record.RecurEnd)) return;
        Record.StartDate = Next;
        // The end moves with the start, keeping the duration.
        AddMinutes(Record.EndDate, kMinutesPerDay);
    }
}

void VcsDetectAllDay(mdat& Record, bool& MAlarm, const FILETIME& MAlarmTime,
                     const VcsSettings& Settings) {
    const VcsLocalTime UtcStart = VcsCivilOf(Record.StartDate, 0);
    // Only a UTC start on the hour at 0, 1 or 23 o'clock can be all-day.
    if (UtcStart.Minute != 0 || (UtcStart.Hour != 0 && UtcStart.Hour != 1 && UtcStart.Hour != 23))
        return;
    const int StartOffset = VcsLocalOffset(Record.StartDate, Record, Settings);
    const int EndOffset = VcsLocalOffset(Record.EndDate, Record, Settings);
    long long Duration = com_FTDifference(&Record.StartDate, &Record.EndDate);
    if (StartOffset > EndOffset) Duration -= 60;  // the start in daylight time, the end not
    // Only 5 minutes or at least a day qualifies; a 30-minute entry returns unchanged.
    if (Duration != 5 && Duration < kMinutesPerDay) return;
    Record.ApptType = APPT_ALLDAY;
    if (MAlarm) {
        // The reminder becomes the time from the alarm to the start, and MAlarm is cleared so the
        // alarm is not also taken separately.
        Record.Reminder_Period = com_FTDifference(&MAlarmTime, &Record.StartDate);
        MAlarm = false;
    }
    if (Duration == 5) Duration = kMinutesPerDay;
    else if (Duration % kMinutesPerDay) Duration = (Duration / kMinutesPerDay + 1) * kMinutesPerDay;
    Record.EndDate = Record.StartDate;
    AddMinutes(Record.EndDate, Duration);
}
