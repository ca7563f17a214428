#include "notes_cal_repeat.h"

#include "filetime_ticks.h"
#include "notes/notes_api.h"
#include "notes_cal_dates.h"
#include "notes_cal_instance_ends.h"
#include "notes_cal_own_occurrences.h"
#include "notes_cal_reader.h"
#include "notes_cal_series.h"
#include "notes_entry_parts.h"
#include "notes_log.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_zone.h"
#include "system_time.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxAdjust = 200;
constexpr size_t kAdjustCap = 30;
constexpr double kMaxRepeatFor = 100000;

// A whole number of the text in [Low, High]; false otherwise.
bool NumberIn(const std::string& Text, int Low, int High, int* Out) {
    if (Text.empty() || Text.size() > 4) return false;
    for (char c : Text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *Out = std::atoi(Text.c_str());
    return *Out >= Low && *Out <= High;
}

int Ceiling(double Count, int Interval) { return static_cast<int>(std::ceil(Count / Interval)); }

char First(const std::string& Text) { return Text.empty() ? '\0' : Text[0]; }

// The occurrences of a series as listed, in UTC: the instance dates (which
// leave out deleted instances and hold moved ones where they went), else the
// dates the series was made with. Past ones are left out when asked.
std::vector<FILETIME> ListedOccurrences(notes::NOTEHANDLE Note, bool DropPast) {
    std::vector<notes::TIMEDATE> dates;
    if (!ReadDateList(Note, "RepeatInstanceDates", &dates) && !ReadDateList(Note, "RepeatDates", &dates)) return {};
    const std::string zone = ZoneTextOf(Note, "StartTimeZone");
    std::vector<FILETIME> out;
    out.reserve(dates.size());
    for (const notes::TIMEDATE& d : dates) {
        FILETIME when{};
        TimeDateToFileTime(d, zone.c_str(), nullptr, &when);
        com_OffsetFileTimeVal(&when, ClientBias());
        if (DropPast && gSession.upcomingOnly && Before(when, LogonUtc())) continue;
        out.push_back(when);
    }
    return out;
}

std::vector<FILETIME> ReopenedOccurrences(notes::NOTEID Id, bool DropPast) {
    notes::NOTEHANDLE handle = OpenEntryNote(Id);
    if (!handle) return {};
    NoteCloser note{handle};
    return ListedOccurrences(handle, DropPast);
}

std::vector<uint64_t>* gPatternStarts = nullptr;

int CollectOccurrence(mdat* Record, const char*, const char*, int) {
    gPatternStarts->push_back(FileTimeTicks(Record->StartDate));
    return 0;
}

// The starts (UTC ticks) of the record's pattern, in order.
std::vector<uint64_t> PatternStartTicks(mdat* r, int StartWeekday, const char* WorkDir) {
    std::vector<uint64_t> starts;
    gPatternStarts = &starts;
    int count = 0;
    com_ExpandRecur(r, CollectOccurrence, 0, &count, StartWeekday, WorkDir);
    gPatternStarts = nullptr;
    return starts;
}

// The UID of an occurrence handed on as an entry of its own: the series'
// and the occurrence's start (UTC; a whole day's date), the same on every
// run; the series' UID names the series alone.
void OccurrenceUid(mdat* r, const std::string& SeriesUid, const FILETIME& Start) {
    if (SeriesUid.empty()) return;
    char uid[sizeof r->MessageId + 32];  // cut to the record's length below
    if (r->AllDay || r->ApptType == APPT_ALLDAY) {
        const SYSTEMTIME day = FileTimeToSystemTime(WallTimeIn(Start, r->TimeZoneName));
        std::snprintf(uid, sizeof uid, "%.100s-%04d%02d%02d", SeriesUid.c_str(), day.wYear, day.wMonth, day.wDay);
    } else {
        const SYSTEMTIME t = FileTimeToSystemTime(Start);
        std::snprintf(uid, sizeof uid, "%.100s-%04d%02d%02dT%02d%02d00Z", SeriesUid.c_str(), t.wYear, t.wMonth, t.wDay,
                      t.wHour, t.wMinute);
    }
    com_strncpy(r->MessageId, uid, sizeof r->MessageId - 1);
}

// One record per listed occurrence, each asked and marked on its own.
int HandOnIndividually(mdat* r, const char* WorkDir, notes::NOTEID Id, OutputMsgProc OutputMsg) {
    const std::vector<FILETIME> dates = ReopenedOccurrences(Id, true);
    const int duration = static_cast<int>(LocalMinutes(r->EndDate) - LocalMinutes(r->StartDate));
    const std::string seriesUid = r->MessageId;
    r->Recur_Type = RECUR_NONE;
    r->ObjectType = OBJ_APPT;
    int written = 0;
    for (const FILETIME& start : dates) {
        r->StartDate = r->EndDate = start;
        com_OffsetFileTimeVal(&r->EndDate, duration);
        OccurrenceUid(r, seriesUid, start);
        if (!com_Check_MaxCalDate(&r->StartDate)) continue;
        const int result = OutputEntry(r, WorkDir, OutputMsg, "Calendar", true);
        if (result == ENTRY_STOP_JOB) return result;
        if (result == 1) ++written;
    }
    return written > 0 ? 1 : 0;
}

// A daily series of the listed dates, each occurrence a breakout.
int HandOnAsDaily(mdat* r, const char* WorkDir, notes::NOTEID Id, OutputMsgProc OutputMsg, const std::string& Subject) {
    const std::vector<FILETIME> dates = ReopenedOccurrences(Id, true);
    if (dates.empty()) return 0;
    const int duration = static_cast<int>(LocalMinutes(r->EndDate) - LocalMinutes(r->StartDate));
    r->Recur_Type = RECUR_DAILY;
    r->Interval = 1;
    r->EndType = RECUR_END_AFTER;
    r->Occurrences = static_cast<int>(std::min<size_t>(dates.size(), MAX_BREAKOUTS));
    // The days the series stands for, one a day from its start in its own
    // zone's wall time (a day is not 24 hours across a change of clock).
    const std::vector<uint64_t> days = PatternStartTicks(r, 0, WorkDir);
    int taken = 0;
    for (const FILETIME& date : dates) {
        if (static_cast<size_t>(taken) == days.size()) break;
        mdat_breakout* bo = com_AllocBreakout(r);
        if (!bo) break;
        bo->BoType = BO_CHANGED;
        bo->BoStart = bo->BoEnd = date;
        com_OffsetFileTimeVal(&bo->BoEnd, duration);
        bo->BoOrig = TicksToFileTime(days[taken]);
        ++r->breakouts;
        ++taken;
    }
    if (static_cast<size_t>(taken) < dates.size())
        com_Log("VL Warning: recurring calendar entry '%s': %d occurrences past %d not converted", Subject.c_str(),
                static_cast<int>(dates.size()) - taken, taken);
    r->Occurrences = taken;
    r->ObjectType = OBJ_APPT;
    if (!com_Check_MaxCalDate(&r->StartDate)) return 0;
    com_Log("VL Warning: recurring calendar entry '%s' converted to daily with exceptions", Subject.c_str());
    return OutputEntry(r, WorkDir, OutputMsg, "Calendar", true);
}

// The pattern's occurrences matched with the listed ones: an occurrence the
// list lacks becomes a deleted breakout, or a changed one moved to a listed
// date the pattern lacks. False when the list holds more dates off the
// pattern than the pattern lost, or the breakouts would not fit.
bool AddInstanceBreakouts(mdat* r, const std::vector<FILETIME>& Listed, int StartWeekday, const char* WorkDir) {
    std::vector<uint64_t> pattern = PatternStartTicks(r, StartWeekday, WorkDir);
    std::vector<uint64_t> listed;
    for (const FILETIME& d : Listed) listed.push_back(FileTimeTicks(d));
    std::sort(pattern.begin(), pattern.end());
    std::sort(listed.begin(), listed.end());
    std::vector<uint64_t> lost, moved;
    std::set_difference(pattern.begin(), pattern.end(), listed.begin(), listed.end(), std::back_inserter(lost));
    std::set_difference(listed.begin(), listed.end(), pattern.begin(), pattern.end(), std::back_inserter(moved));
    if (moved.size() > lost.size() || lost.size() > static_cast<size_t>(MAX_BREAKOUTS)) return false;
    const long long duration = static_cast<long long>(FileTimeTicks(r->EndDate) - FileTimeTicks(r->StartDate));
    for (size_t i = 0; i < lost.size(); ++i) {
        mdat_breakout* bo = com_AllocBreakout(r);
        if (!bo) return false;
        bo->BoOrig = TicksToFileTime(lost[i]);
        if (i < moved.size()) {
            bo->BoType = BO_CHANGED;
            bo->BoStart = TicksToFileTime(moved[i]);
            bo->BoEnd = TicksToFileTime(moved[i] + duration);
        } else {
            bo->BoType = BO_DELETED;
            bo->BoStart = bo->BoOrig;
            bo->BoEnd = TicksToFileTime(lost[i] + duration);
        }
        ++r->breakouts;
    }
    return true;
}

// The dates that bound a series: its first start and end, where it stops
// and the last occurrence inside the entry's range.
struct SeriesDates {
    FILETIME start{}, end{}, until{}, lastInRange{};
    bool untilExact = false;  // until is the last occurrence's start
};

SeriesDates ReadSeriesDates(notes::NOTEHANDLE Note) {
    SeriesDates d;
    if (!FirstListDate(Note, "RepeatDates", &d.start) && !FirstListDate(Note, "RepeatInstanceDates", &d.start))
        ReadZonedDate(Note, "StartTime", "StartDate", "StartDateTime", &d.start, nullptr);
    if (!FirstListDate(Note, "RepeatEndDates", &d.end))
        ReadZonedDate(Note, "EndTime", "EndDate", "EndDateTime", &d.end, nullptr);
    // The last listed start ends the series exactly; a day past the last end
    // would take in one more daily occurrence.
    d.untilExact = LastListDate(Note, "RepeatInstanceDates", &d.until) || LastListDate(Note, "RepeatDates", &d.until);
    if (!d.untilExact && !LastListDate(Note, "RepeatEndDates", &d.until) &&
        !ReadZonedDate(Note, "RepeatUntil", "RepeatUntil", "RepeatUntil", &d.until, nullptr))
        ReadZonedDate(Note, "EndTime", "EndDate", "EndDateTime", &d.until, nullptr);
    if (!LastListDate(Note, "RepeatInstanceDates", &d.lastInRange) || com_DateIsNull(&d.lastInRange))
        LastListDate(Note, "RepeatDates", &d.lastInRange);
    return d;
}

RepeatRule ReadRule(notes::NOTEHANDLE Note) {
    RepeatRule rule;
    notes::ItemNumberRead(Note, "RepeatFor", &rule.repeatFor);
    rule.unit = NoteText(Note, "RepeatUnit", 63);
    rule.forUnit = NoteText(Note, "RepeatForUnit", 63);
    rule.weekends = NoteText(Note, "RepeatWeekends", 63);
    rule.interval = NoteText(Note, "RepeatInterval", 63);
    rule.how = NoteText(Note, "RepeatHow", 63);
    rule.fromEnd = NoteText(Note, "RepeatFromEnd", 63);
    std::vector<notes::TIMEDATE> dates;
    if (ReadDateList(Note, "RepeatDates", &dates) || ReadDateList(Note, "RepeatInstanceDates", &dates))
        rule.listed = static_cast<int>(dates.size());
    const notes::WORD adjust = notes::ItemListCount(Note, "RepeatAdjust");
    for (notes::WORD i = 0; i < adjust && i < kMaxAdjust; ++i) {
        char entry[kAdjustCap + 1] = "";
        if (notes::ItemListEntryRead(Note, "RepeatAdjust", i, entry, sizeof entry)) rule.adjust.push_back(entry);
    }
    return rule;
}

void LogRule(const mdat* r, const RepeatRule& Rule, const SeriesDates& Dates) {
    if (!gNotes.debug) return;
    com_Log("debug: ApptTitle=%s, RepeatHow=%s, RepeatUnit=%s, RepeatFor=%d, RepeatForUnit=%s, RepeatInterval=%s, "
            "RepeatWeekends=%s",
            r->ApptTitle, Rule.how.c_str(), Rule.unit.c_str(), static_cast<int>(Rule.repeatFor), Rule.forUnit.c_str(),
            Rule.interval.c_str(), Rule.weekends.c_str());
    LogDate("Repeat until", &Dates.until);
    LogDate("Repeat End", &Dates.end);
    LogDate("Last Date in Range", &Dates.lastInRange);
    LogDate("Repeat Start", &Dates.start);
    for (const std::string& a : Rule.adjust) com_Log("debug: RepeatAdjust=%s", a.c_str());
}

// The weekday (0 Sunday) and the calendar date of a FILETIME.
void CalendarParts(const FILETIME& Date, int* Weekday, int* Day, int* Month) {
    const long long days = LocalMinutes(Date) / kMinutesPerDay;  // 1601-01-01 was a Monday
    *Weekday = static_cast<int>((days + 1) % 7);
    // Civil date from days since 1601-01-01 (H. Hinnant's algorithm, shifted).
    long long z = days - 134774 + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    *Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
}

}  // namespace

bool FirstListDate(notes::NOTEHANDLE Note, const char* Item, FILETIME* Out) {
    std::vector<notes::TIMEDATE> dates;
    if (!ReadDateList(Note, Item, &dates)) return false;
    const std::string zone = ZoneTextOf(Note, "StartTimeZone");
    bool first = true;
    for (const notes::TIMEDATE& d : dates) {
        FILETIME when{};
        TimeDateToFileTime(d, zone.c_str(), nullptr, &when);
        if (first || Before(when, *Out)) *Out = when;
        first = false;
    }
    return true;
}

bool LastListDate(notes::NOTEHANDLE Note, const char* Item, FILETIME* Out) {
    std::vector<notes::TIMEDATE> dates;
    if (!ReadDateList(Note, Item, &dates)) return false;
    TimeDateToFileTime(dates.back(), ZoneTextOf(Note, "StartTimeZone").c_str(), nullptr, Out);
    return true;
}

int CountExceptionResponses(notes::NOTEHANDLE Note) {
    const notes::WORD n = notes::ItemListCount(Note, "$CSTrack");
    int count = 0;
    for (notes::WORD i = 0; i < n; ++i) {
        char entry[64] = "";
        if (notes::ItemListEntryRead(Note, "$CSTrack", i, entry, sizeof entry) &&
            strncasecmp(entry, "Response_Except", 15) == 0)
            ++count;
    }
    return count / 2;
}

bool ApplyRepeatPattern(const RepeatRule& Rule, mdat* r) {
    if (First(Rule.weekends) == 'N') return false;
    int interval = 0;
    const bool intervalOk = NumberIn(Rule.interval, 1, 9999, &interval);
    const char unit = First(Rule.forUnit);
    double count = Rule.repeatFor;
    // A count from outside: one that is no number, or too large for the
    // arithmetic below, has no pattern.
    if (!std::isfinite(count) || count < 0 || count > kMaxRepeatFor) return false;
    int n = 0;
    if (Rule.unit == "D") {
        if (!intervalOk) return false;
        r->Recur_Type = RECUR_DAILY;
        n = Ceiling(count, interval);
        if (unit == 'W') n *= 7;
        else if (unit == 'M') n *= 31;
        else if (unit == 'Y') n *= 365;
    } else if (Rule.unit == "W") {
        if (!intervalOk || Rule.adjust.empty()) return false;
        r->Recur_Type = RECUR_WEEKLY;
        r->DaysOfWeek = 0;
        for (const std::string& a : Rule.adjust) {
            int day = 0;
            if (!NumberIn(a, 0, 6, &day)) return false;
            r->DaysOfWeek |= 1 << day;
        }
        if (Rule.adjust.size() == 1) r->DaysOfWeek = 1 << Rule.startWeekday;
        n = Ceiling(count, interval) * static_cast<int>(Rule.adjust.size());
        if (unit == 'M') n = static_cast<int>(n * 4.3) + 1;
        else if (unit == 'Y') n *= 52;
    } else if (Rule.unit == "MD" || Rule.unit == "MP") {
        if (!intervalOk || Rule.adjust.size() != 1 || First(Rule.fromEnd) == '1') return false;
        if (unit == 'Y') count *= 12;
        n = Ceiling(count, interval);
        const std::string& a = Rule.adjust[0];
        if (Rule.unit == "MD") {
            int day = 0;
            if (!NumberIn(a, 1, 31, &day)) return false;
            r->Recur_Type = RECUR_MONTHLY;
            r->Day = day;
        } else {
            int week = 0, weekday = 0;
            if (a.size() < 3 || !NumberIn(a.substr(0, 1), 1, 5, &week) || !NumberIn(a.substr(2), 0, 6, &weekday))
                return false;
            r->Recur_Type = RECUR_MONTHLY_NTH;
            r->Index = week;
            r->DaysOfWeek = 1 << weekday;
            if (Rule.listed) n = Rule.listed;
        }
    } else if (Rule.unit == "YD" || Rule.unit == "Y") {
        if (!intervalOk || interval > 1) return false;
        r->Recur_Type = RECUR_YEARLY;
        r->Day = Rule.startDay;
        r->Month = Rule.startMonth;
        n = Ceiling(count, interval);
    } else {
        return false;
    }
    r->Interval = interval;
    if (First(Rule.how) == 'F') {
        r->EndType = RECUR_END_AFTER;
        r->Occurrences = n;
    } else {
        r->EndType = RECUR_END_BY_DATE;
    }
    return true;
}

int ReadNotesCalRepeat(mdat* r, const char* WorkDir, notes::NOTEID Id, OutputMsgProc OutputMsg, StatusMsgProc) {
    NOTES_DEBUG("debug: at ReadNotesCalRepeat");
    notes::NOTEHANDLE handle = OpenEntryNote(Id);
    if (!handle) return 0;
    NoteCloser note{handle};
    if (NoteText(handle, "Form", 64) != "Appointment") return 0;
    const std::string flags = NoteText(handle, "$CSFlags", 127);
    if (flags.find('c') == std::string::npos) {
        // A single appointment is read whole; an instance travels with its
        // series' parent.
        const bool repeats = NoteText(handle, "Repeats", 8).compare(0, 1, "1") == 0;
        if (flags.find('i') != std::string::npos || repeats) return 0;
        note.Close();
        return ReadNotesCal(r, WorkDir, Id, OutputMsg, false, 0);
    }
    const std::string subject = NoteText(handle, "Subject", 127);
    RepeatRule rule = ReadRule(handle);
    if (rule.repeatFor == 0 || rule.unit.empty()) return 0;
    const int exceptions = CountExceptionResponses(handle);
    SeriesDates dates = ReadSeriesDates(handle);
    const std::string zoneText = ZoneTextOf(handle, "StartTimeZone");
    const std::string zone = EntryZoneName(zoneText);
    const std::string seriesUnid = NoteText(handle, "ApptUNID", sizeof r->MessageId - 1);
    note.Close();

    if (gSession.upcomingOnly) {
        FILETIME last = dates.lastInRange;
        com_OffsetFileTimeVal(&last, ClientBias());
        if (Before(last, LogonUtc())) {
            com_Log("VL Warning: recurring entry '%s' skipped because it is entirely in the past", subject.c_str());
            return 0;
        }
    }
    if (!ReadNotesCal(r, WorkDir, Id, OutputMsg, true, exceptions)) return 0;
    // Whole days without a zone of their own are days of the job's clock,
    // which names no zone.
    const bool floatingDays = zoneText.empty() && (r->AllDay || r->ApptType == APPT_ALLDAY);
    com_strncpy(r->TimeZoneName, floatingDays ? "" : zone.c_str(), sizeof r->TimeZoneName - 1);
    LogRule(r, rule, dates);
    bool pattern = false;
    bool dailyAllowed = gNotes.d266 || gNotes.d267;
    if (Before(dates.end, dates.start)) {
        com_Log("VL Warning: recurring entry '%s' skipped because end is before start", subject.c_str());
    } else {
        r->StartDate = dates.start;
        r->EndDate = dates.end;
        com_OffsetFileTimeVal(&r->StartDate, ClientBias());
        com_OffsetFileTimeVal(&r->EndDate, ClientBias());
        com_OffsetFileTimeVal(&dates.until, ClientBias());
        if (!dates.untilExact) com_OffsetFileTimeVal(&dates.until, kMinutesPerDay);
        // The rule's weekday and day are the series' own, on its zone's clock.
        CalendarParts(WallTimeIn(r->StartDate, r->TimeZoneName), &rule.startWeekday, &rule.startDay,
                      &rule.startMonth);
        if (gNotes.d267) rule.unit.assign(1, 'C');  // g++ 12 -O2 warns falsely (-Wrestrict) on = "C"
        else pattern = ApplyRepeatPattern(rule, r);
        r->RecurEnd = dates.until;
        if (pattern) {
            const std::vector<FILETIME> listed = ReopenedOccurrences(Id, false);
            pattern = listed.empty() || AddInstanceBreakouts(r, listed, rule.startWeekday, WorkDir);
        }
    }
    if (pattern) {
        ReadInstanceEnds(r, seriesUnid);
        ReadOwnOccurrences(r, Id);
        MarkSeriesConverted(r->MessageId);
        r->ObjectType = OBJ_APPT;
        if (!com_Check_MaxCalDate(&r->StartDate)) return 0;
        return OutputEntry(r, WorkDir, OutputMsg, "Calendar", true);
    }
    r->Recur_Type = RECUR_NONE;
    MarkSeriesConverted(r->MessageId);
    if (rule.unit == "C" && dailyAllowed) return HandOnAsDaily(r, WorkDir, Id, OutputMsg, subject);
    com_Log("VL Warning: recurring calendar entry '%s' converted to individual entries", subject.c_str());
    return HandOnIndividually(r, WorkDir, Id, OutputMsg);
}
