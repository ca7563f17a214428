#include "vcs_entry.h"

#include "filetime_ticks.h"
#include "item_hash.h"
#include "vcs_attach.h"
#include "vcs_attendees.h"
#include "vcs_damage.h"
#include "vcs_record_zone.h"
#include "vcs_rules.h"
#include "vcs_text.h"
#include "vcs_timezone.h"
#include "velcore.h"
#include "velcore_intl.h"
#include "whole_days.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr size_t kUidText = 250;
constexpr size_t kTitleText = 350;
constexpr size_t kLocationText = 500;
constexpr size_t kRRuleText = 127;
constexpr size_t kSummaryBytes = 4090;
constexpr size_t kNotesBytes = 16384;
constexpr size_t kExDatesMax = 64000;
// At most this many RDATE values and further RRULEs of one entry are kept.
constexpr size_t kRDatesMax = 1000;
constexpr size_t kExtraRulesMax = 10;
constexpr int kReminderLimit = 20161;        // two weeks
constexpr int kPastStartMinutes = 10512000;  // 20 years

// Everything one entry's rules share while its lines are read.
struct EntryState {
    bool QuotedPrintable = false;
    bool InEvent = false;
    bool InAlarm = false;
    bool Mira = false;
    bool OracleClass = false;
    bool FreeBusySet = false;   // a CDO status line came
    bool IntendedStatus = false;
    bool HasEnd = false;        // a DTEND line came
    bool HasRecurrenceId = false;
    bool HasCreated = false;
    bool Begun = false;         // a BEGIN:VEVENT or BEGIN:VTODO came
    bool AbsoluteAlarm = false; // the last TRIGGER gave a time
    bool AlarmFromEnd = false;  // the last TRIGGER is RELATED=END: EndOffset minutes after the end or due date
    int EndOffset = 0;
    int Duration = 0;
    std::string RRule;
    std::string AlarmSummary;
    std::string Room;
    std::string FirstZoneTzid;  // the first VTIMEZONE block met in the entry
    std::string StartZone;      // the TZID of a known zone DTSTART named, or "UTC"
};

std::string CutAt(std::string Text, char C) { return Text.substr(0, Text.find(C)); }

// "line N: what (the line's first characters)", for the log.
std::string DamageText(const VcsLineReader& Reader, const char* What, const char* Line) {
    char Text[160];
    std::snprintf(Text, sizeof Text, "line %ld: %s (%.40s)", Reader.LineNumber(), What, Line);
    return Text;
}

// A date property's value that is no date, or parameters a damaged byte
// made unreadable unless they still name a known zone: the time cannot be
// placed.
bool DateLineReadable(const char* Line, const char* AfterName, const VcsZoneState& Zones) {
    if (!VcsDateReadable(AfterName)) return false;
    if (VcsParamsPrintable(Line)) return true;
    std::string Zone = VcsLineParam(Line, "TZID");
    std::erase(Zone, '"');
    FILETIME Now{};
    return !Zone.empty() && VcsResolveZone(Zone, Zones, Now).Known;
}

// Whether a calendar of that METHOD gives every event its start.
bool StartRequired(const std::string& Method) {
    for (const char* Optional : {"CANCEL", "REPLY", "REFRESH", "DECLINECOUNTER"})
        if (strcasecmp(Method.c_str(), Optional) == 0) return false;
    return true;
}

// The first damage of an entry is the one its report names.
void NoteDamage(VcsEntry& Entry, const std::string& Text) {
    if (Entry.Damage.empty()) Entry.Damage = Text;
}

short FreeBusy(const char* Value) {
    switch (*Value) {
    case 'F': case 'f': return FREE_FREE;
    case 'T': case 't': return FREE_TENTATIVE;
    case 'B': case 'b': return FREE_BUSY;
    case 'O': case 'o': return FREE_OUT_OF_OFFICE;
    default: return FREE_BUSY;
    }
}

int ImportanceOf(const char* Value) {
    bool Ok = false;
    const int Priority = VcsNumber(Value, &Ok);
    if (!Ok) return IMPORTANCE_NORMAL;
    if (Priority >= 1 && Priority <= 4) return IMPORTANCE_HIGH;
    if (Priority == 0 || Priority == 5) return IMPORTANCE_NORMAL;
    return IMPORTANCE_LOW;
}

void ReadStatus(const char* Line, mdat& Record, VcsEntry& Entry) {
    if (Entry.TodoMarker == kVcsTodo) {
        if (com_FindNoCase(Line, ":IN-PROCESS", 0)) Record.TaskStatus = TASK_IN_PROGRESS + 1;
        else if (com_FindNoCase(Line, ":COMPLETED", 0)) Record.TaskStatus = TASK_COMPLETE + 1;
        else if (com_FindNoCase(Line, ":NEEDS-ACTION", 0)) Record.TaskStatus = TASK_NOT_STARTED + 1;
        else if (com_FindNoCase(Line, "X-ZIMBRA-STATUS-WAITING", 0)) Record.TaskStatus = TASK_WAITING + 1;
        else if (com_FindNoCase(Line, "X-ZIMBRA-STATUS-DEFERRED", 0)) Record.TaskStatus = TASK_DEFERRED + 1;
    }
    if (com_FindNoCase(Line, ":CANCELLED", 0)) Entry.TodoMarker = kVcsCancelled;
}

// A duration sets the lead (before the start; after it when the duration
// has no '-', a negative lead); one related to the end is placed once the
// end (a task's due date) is known; a date is the alarm's time, its lead
// taken once the start is known.
void ReadTrigger(const char* Line, mdat& Record, const VcsSettings& Settings, const VcsFileState& File,
                 EntryState& State) {
    const char* Value = VcsValue(Line);
    State.AlarmFromEnd = false;
    if (std::strpbrk(Value, "Pp")) {
        const int Minutes = VcsDecodeDuration(Line);
        Record.Reminder_Period = VcsTrim(Value).front() == '-' ? Minutes : -Minutes;
        State.AlarmFromEnd = strcasecmp(VcsLineParam(Line, "RELATED").c_str(), "END") == 0;
        State.EndOffset = -Record.Reminder_Period;
        Record.ReminderTime = FILETIME{};  // an earlier alarm's time is replaced
        // The calendar writers write an alarm only for a set Reminder.
        Record.Reminder = 1;
        return;
    }
    FILETIME Alarm{};
    VcsDecodeDate(Line, Settings, File.Zones, Alarm);
    if (com_DateIsNull(&Alarm)) return;
    Record.ReminderTime = Alarm;
    Record.Reminder = 1;
}

// The lead of an alarm at a time: from the start, or for a day from its
// midnight in UTC, the same in every zone the job runs in (the job's
// midnight, which stands for the day, differs by zone).
void SetAlarmLead(mdat& Record, const VcsSettings& Settings, const VcsZoneState& Zones) {
    FILETIME From = Record.StartDate;
    if (IsWholeDay(Record)) {
        const VcsLocalTime Day = VcsLocalOf(Record.StartDate, Record, Settings, &Zones);
        com_Create_FileTime(Day.Month, Day.Day, Day.Year, 0, 0, 0, &From);
    }
    const int Minutes = com_FTDifference(&Record.ReminderTime, &From);
    if (std::abs(Minutes) < kReminderLimit) Record.Reminder_Period = Minutes;
}

// The text of a Summary or Description line: escapes turned into their
// characters, at most MaxBytes bytes.
std::string UnescapedLineText(const char* Line, size_t MaxBytes) {
    return VcsUnescapeText(VcsValue(Line), MaxBytes);
}

void ReadDescription(const char* Line, VcsEntry& Entry) {
    std::string Notes = UnescapedLineText(Line, kNotesBytes);
    // Some writers put a style sheet before the text.
    const size_t Style = Notes.find("body { font");
    if (Style != std::string::npos) {
        const size_t Close = Notes.find('}', Style);
        if (Close != std::string::npos) Notes.erase(0, Close + 1);
    }
    Entry.Notes = Notes;
}

// The values of a CATEGORIES line joined to the record's list, which
// separates them with semicolons. iCalendar separates values with commas,
// vCalendar 1.0 with semicolons, and a backslash escapes either; a value's
// own semicolon becomes a comma, as the list cannot hold it. A value met
// before, or one the field has no room left for, is left out.
void ReadCategories(const char* Value, mdat& Record) {
    std::string List = Record.Categories;
    std::string Item;
    auto Take = [&] {
        Item = VcsTrim(Item);
        const bool Known = (";" + List + ";").find(";" + Item + ";") != std::string::npos;
        if (!Item.empty() && !Known && List.size() + 1 + Item.size() < sizeof Record.Categories)
            List += (List.empty() ? "" : ";") + Item;
        Item.clear();
    };
    for (const char* P = Value; *P; ++P) {
        if (*P == '\\' && P[1]) {
            ++P;
            Item += *P == ';' ? ',' : *P == 'n' || *P == 'N' ? ' ' : *P;
        } else if (*P == ',' || *P == ';') {
            Take();
        } else {
            Item += *P;
        }
    }
    Take();
    VcsCopy(Record.Categories, sizeof Record.Categories, List, sizeof Record.Categories - 1);
}

// Each value of an RDATE line with the zone it names; a period's start.
void AppendRDates(const char* Line, VcsEntry& Entry) {
    std::string Zone = VcsLineParam(Line, "TZID");
    std::erase(Zone, '"');
    const std::string Prefix = Zone.empty() ? ":" : ";TZID=\"" + Zone + "\":";
    const std::string Values = VcsValue(Line);
    for (size_t At = 0; At < Values.size() && Entry.RDates.size() < kRDatesMax;) {
        size_t End = Values.find(',', At);
        if (End == std::string::npos) End = Values.size();
        std::string Value = Values.substr(At, End - At);
        Value = VcsTrim(Value.substr(0, Value.find('/')));
        if (!Value.empty()) Entry.RDates.push_back(Prefix + Value);
        At = End + 1;
    }
}

void AppendExDate(const char* Line, VcsFileState& File) {
    const std::string Value = VcsValue(Line);
    if (File.ExDates.size() + Value.size() + 1 > kExDatesMax) {
        com_Log("VL Warning: too many EXDATE values; %s dropped", Value.c_str());
        return;
    }
    File.ExDates += ";" + Value;
    if (File.ExDateZone.empty()) {
        std::string Zone = VcsLineParam(Line, "TZID");
        std::erase(Zone, '"');
        File.ExDateZone = Zone;
    }
}

// The UID of an entry without one: the item's hash over its fields, its
// dates as the file writes them (wall times of its zone, the job's for a
// floating time or a day), so that it is the same on every run in any zone.
std::string ContentUid(mdat& Record, const char* WorkDir, const VcsSettings& Settings,
                       const VcsZoneState& Zones) {
    const FILETIME Start = Record.StartDate, End = Record.EndDate;
    for (FILETIME* Date : {&Record.StartDate, &Record.EndDate}) {
        if (com_DateIsNull(Date)) continue;
        const VcsLocalTime Wall = VcsLocalOf(*Date, Record, Settings, &Zones);
        com_Create_FileTime(Wall.Month, Wall.Day, Wall.Year, Wall.Hour, Wall.Minute, 0, Date);
    }
    com_MsgIsDuplicate(&Record, WorkDir, DUP_HASH_ONLY, "");
    Record.StartDate = Start;
    Record.EndDate = End;
    return ItemHashText(Record);
}

// The steps after the entry's last line.
void FinishEntry(mdat& Record, const char* WorkDir, VcsEntry& Entry, VcsFileState& File,
                 VcsSettings& Settings, EntryState& State) {
    // The entry's zone: the file's block its start named, else the first
    // block met in the entry, else the zone its start named.
    auto Block = File.Zones.ByTzid.find(State.StartZone);
    if (Block == File.Zones.ByTzid.end()) Block = File.Zones.ByTzid.find(State.FirstZoneTzid);
    if (Block != File.Zones.ByTzid.end()) {
        VcsSetRecordZone(Record, Block->second);
    } else if (!State.StartZone.empty()) {
        const VcsResolvedZone Zone = VcsResolveZone(State.StartZone, File.Zones, Record.StartDate);
        VcsCopy(Record.TimeZoneName, sizeof Record.TimeZoneName, Zone.RuleName, sizeof Record.TimeZoneName - 1);
        Record.TZBias = -Zone.StandardMinutes;
        int Bias = 0, DaylightBias = 0;
        if (com_GetTZInfo(Zone.RuleName.c_str(), &Bias, &DaylightBias, nullptr, &Record.StartDate))
            Record.TZDstBias = DaylightBias;
    }

    if (!State.HasCreated) Entry.Created = Record.StartDate;
    if (!State.RRule.empty()) {
        VcsCopy(Record.RRuleText, sizeof Record.RRuleText, State.RRule, kRRuleText);
        VcsDecodeRule(State.RRule.c_str(), Record, Settings, File.Zones);
        Entry.Fuid = Entry.Uid;
    }
    if (Block != File.Zones.ByTzid.end()) VcsSettleRecordZone(Record, Block->second);
    // The organizer among the recipients.
    bool OrganizerFound = false;
    for (int I = 0; I < Record.nrecip && !OrganizerFound; ++I) {
        mdat_recip* Recip = Record.RecipList[I];
        if ((Record.Organizer[0] && strcasecmp(Recip->RecipName, Record.Organizer) == 0) ||
            (Record.OrganizerEmail[0] && strcasecmp(Recip->RecipEmail, Record.OrganizerEmail) == 0)) {
            Recip->RecipType = RECIP_ORGANIZER;
            OrganizerFound = true;
        }
    }
    if (!OrganizerFound && !Settings.owner.empty() && !Settings.noOwnerRecipient &&
        (Record.Organizer[0] || Record.OrganizerEmail[0])) {
        std::string Name = CutAt(Record.Organizer, '@');
        if (Record.IsOrganizer && !Record.Organizer[0]) Name = Settings.owner;
        VcsAddAttendee(Record, Name, Record.OrganizerEmail, true, RESP_ACCEPTED, RECIP_ORGANIZER,
                       Settings, File.SourceBase);
    }
    if (!Record.ApptTitle[0]) VcsCopy(Record.ApptTitle, sizeof Record.ApptTitle, State.AlarmSummary, kTitleText);
    if (State.HasRecurrenceId && Entry.Fuid.empty()) Entry.Fuid = Entry.Uid;
    if (!State.HasEnd && com_DateIsNull(&Record.EndDate) && !com_DateIsNull(&Record.StartDate)) {
        Record.EndDate = Record.StartDate;
        // An event on a date without end or duration lasts that day (RFC 5545
        // 3.6.1); a task keeps its start as its due date.
        const bool oneDay = Record.AllDay && State.Duration == 0 && Entry.TodoMarker == 0;
        AddMinutes(Record.EndDate, oneDay ? kMinutesPerDay : State.Duration);
    }
    if (State.AlarmFromEnd && !com_DateIsNull(&Record.EndDate)) {
        Record.ReminderTime = Record.EndDate;
        AddMinutes(Record.ReminderTime, State.EndOffset);
        if (!com_DateIsNull(&Record.StartDate))
            Record.Reminder_Period = com_FTDifference(&Record.ReminderTime, &Record.StartDate);
    }
    if (State.AbsoluteAlarm && !com_DateIsNull(&Record.StartDate)) SetAlarmLead(Record, Settings, File.Zones);
    if (!Record.Organizer[0]) VcsCopy(Record.Organizer, sizeof Record.Organizer, Record.OrganizerEmail, 255);
    if (!Record.Location[0]) VcsCopy(Record.Location, sizeof Record.Location, State.Room, kLocationText);

    // UNID: the source's UID as it stands, which every writer with a place
    // for one keeps, or the one made from the entry's content; the same on
    // every run, so a client that imports the entry again knows it.
    if (Entry.Uid.empty()) {
        // Writers keep it as the entry's UID too.
        VcsCopy(Record.MessageId, sizeof Record.MessageId, ContentUid(Record, WorkDir, Settings, File.Zones),
                sizeof Record.MessageId - 1);
    }
    VcsCopy(Record.UNID, sizeof Record.UNID, Record.MessageId[0] ? Record.MessageId : Entry.Uid,
            sizeof Record.UNID - 1);

    if (Record.Recur_Type != RECUR_NONE && Record.EndType == RECUR_END_BY_DATE &&
        FileTimeTicks(Record.RecurEnd) < FileTimeTicks(Record.StartDate)) {
        Record.RecurEnd = Record.StartDate;
        AddMinutes(Record.RecurEnd, kPastStartMinutes);
    }
}

}  // namespace

int parse_vcs_entry(VcsLineReader& Reader, mdat* Record, const char* WorkDir, VcsEntry& Entry,
                    VcsFileState& File, VcsSettings& Settings, bool FirstPass) {
    Entry = VcsEntry{};
    EntryState State;
    mdat& R = *Record;
    bool Ended = false;
    while (Reader.Next(State.QuotedPrintable) == 0) {
        const char* Line = Reader.Line();
        const char* Value = VcsValue(Line);
        if (VcsBegins(Line, "end:vevent") || VcsBegins(Line, "end:vtodo")) {
            Ended = true;
            break;
        }
        if (VcsBegins(Line, "BEGIN:VCALENDAR")) {
            File.CalendarOpen = true;
            File.Method.clear();
        }
        if (!State.Begun && VcsBegins(Line, "METHOD:")) File.Method = VcsTrim(Value);
        if (VcsBegins(Line, "END:VCALENDAR")) {
            File.CalendarOpen = false;
            File.CalendarEnded = true;
            // An entry that lacks its END line ends with its calendar, so
            // that it does not run into the next calendar's entry.
            if (State.Begun) break;
        }
        if (!VcsLineReadable(Line) || Reader.LostText()) {
            const std::string Damage = DamageText(Reader, "a line that cannot be read", Line);
            if (State.Begun) NoteDamage(Entry, Damage);
            else if (!File.Mail) File.Damage.push_back(Damage);
            continue;
        }
        if (VcsBegins(Line, "Content-Transfer-Encoding: quoted-printable") ||
            VcsBegins(Line, "Content-Transfer-Encoding:quoted-printable"))
            State.QuotedPrintable = true;
        if (com_FindNoCase(Line, "charset=\"utf-8\"", 0)) Settings.utf8 = true;

        if (VcsBegins(Line, "UID:mcal:")) {
            Entry.Uid = CutAt(Line + 9, '@').substr(0, kUidText);
        } else if (VcsBegins(Line, "UID:") && !State.InAlarm) {
            Entry.Uid = VcsTrim(CutAt(Value, '@')).substr(0, kUidText);
            // The whole UID: a calendar writer keeps it.
            VcsCopy(R.MessageId, sizeof R.MessageId, VcsTrim(Value), sizeof R.MessageId - 1);
        } else if (VcsBegins(Line, "PRODID:")) {
            Entry.Prodid = std::string(Value).substr(0, kUidText);
        } else if (VcsBegins(Line, "X-MIRA-STATUS:")) {
            State.Mira = true;
            if (com_FindNoCase(Line, "NOTBUSY", 0)) R.freetime = FREE_FREE;
        } else if (VcsBegins(Line, "X-MIRA-FOREIGNUID;")) {
            State.Mira = true;
            Entry.Fuid = CutAt(Value, '-');
            const size_t Length = std::strlen(Line);
            const char* Dash = std::strrchr(Line, '-');
            if (Dash && (Line[Length - 1] == 'Z' || Line[Length - 1] == 'z')) {
                const std::string Text = std::string(":") + (Dash + 1);
                VcsDecodeDate(Text.c_str(), Settings, File.Zones, Entry.RecurrenceId);
            }
        } else if (VcsBegins(Line, "X-MIRA-ACCESSREAD:")) {
            State.Mira = true;
            if (Settings.zelt && VcsBegins(Value, "INCLUDE")) R.Private = 1;
        } else if (VcsBegins(Line, "X-MIRA-EXTERNALATTENDEE;")) {
            State.Mira = true;
            if (!State.InAlarm) VcsReadAttendee(Line, R, State.Room, Settings, File.SourceBase);
        } else if (VcsBegins(Line, "X-MIRA")) {
            State.Mira = true;
        } else if (VcsBegins(Line, "RECURRENCE-ID:") || VcsBegins(Line, "RECURRENCE-ID;")) {
            State.HasRecurrenceId = true;
            Entry.Fuid = Entry.Uid;
            if (!DateLineReadable(Line, Line + 13, File.Zones)) NoteDamage(Entry, DamageText(Reader, "a date that cannot be read", Line));
            VcsDecodeDate(Line + 13, Settings, File.Zones, Entry.RecurrenceId);
        } else if (VcsBegins(Line, "Location;") || VcsBegins(Line, "Location:")) {
            VcsCopy(R.Location, sizeof R.Location, UnescapedLineText(Line, kLocationText), kLocationText);
        } else if (VcsBegins(Line, "Class;") || VcsBegins(Line, "Class:")) {
            if (!Settings.zelt && ((Settings.confidentialIsPrivate && com_FindNoCase(Value, "CONFIDENTIAL", 0)) ||
                                   (!State.OracleClass && com_FindNoCase(Value, "PRIVATE", 0))))
                R.Private = 1;
        } else if (VcsBegins(Line, "X-ORACLE-CLASS:")) {
            State.OracleClass = true;
            if (com_FindNoCase(Value, "NORMAL", 0)) R.Private = 0;
        } else if (VcsBegins(Line, "BEGIN:VEVENT")) {
            // The next event begins before this one ended: this one is cut.
            if (State.Begun) {
                Reader.Unread();
                break;
            }
            State.InEvent = State.Begun = File.EntrySeen = true;
            R.StartDate = R.EndDate = FILETIME{};
            // Lines before the entry (a zone block whose begin line is
            // damaged) give it no dates of theirs.
            State.RRule.clear();
            Entry.ExtraRules.clear();
            Entry.RDates.clear();
        } else if (VcsBegins(Line, "EXDATE:") || VcsBegins(Line, "EXDATE;")) {
            AppendExDate(Line, File);
        } else if ((VcsBegins(Line, "CATEGORIES:") || VcsBegins(Line, "CATEGORIES;")) && !State.InAlarm) {
            ReadCategories(Value, R);
        } else if (VcsBegins(Line, "Priority;") || VcsBegins(Line, "Priority:")) {
            // Writers read either field: both say the same (the two scales
            // share their values).
            R.Importance = ImportanceOf(Value);
            R.Priority = R.Importance;
        } else if (VcsBegins(Line, "Status;") || VcsBegins(Line, "Status:")) {
            ReadStatus(Line, R, Entry);
        } else if (VcsBegins(Line, "Transp:")) {
            if (com_FindNoCase(Value, "transparent", 0) && !State.Mira && !State.FreeBusySet) R.freetime = FREE_FREE;
        } else if (VcsBegins(Line, "X-MICROSOFT-CDO-INTENDEDSTATUS:")) {
            R.freetime = FreeBusy(Value);
            State.FreeBusySet = State.IntendedStatus = true;
        } else if (VcsBegins(Line, "X-MICROSOFT-CDO-BUSYSTATUS:")) {
            if (!State.IntendedStatus) R.freetime = FreeBusy(Value);
            State.FreeBusySet = true;
        } else if (VcsBegins(Line, "Percent-complete;") || VcsBegins(Line, "Percent-complete:")) {
            bool Ok = false;
            const int Percent = VcsNumber(Value, &Ok);
            if (Ok && Percent >= 0 && Percent <= 100) R.percent = Percent;
        } else if (VcsBegins(Line, "MALARM;") || VcsBegins(Line, "MALARM:")) {
            VcsDecodeDate(Line + 6, Settings, File.Zones, Entry.MAlarmTime);
            Entry.MAlarm = true;
        } else if (VcsBegins(Line, "Summary;") || VcsBegins(Line, "Summary:")) {
            const std::string Title = VcsTrim(UnescapedLineText(Line, kSummaryBytes));
            if (State.InAlarm) {
                State.AlarmSummary = Title;
            } else {
                VcsCopy(R.ApptTitle, sizeof R.ApptTitle, Title, kTitleText);
                if (Settings.logTitles && FirstPass) com_Log("Calendar/Task title: %s", R.ApptTitle);
            }
        } else if (VcsBegins(Line, "RRULE:")) {
            if (!VcsRuleReadable(VcsTrim(Value).c_str()))
                NoteDamage(Entry, DamageText(Reader, "a repeat rule that cannot be read", Line));
            else if (State.RRule.empty()) State.RRule = VcsTrim(Value);
            else if (Entry.ExtraRules.size() < kExtraRulesMax) Entry.ExtraRules.push_back(VcsTrim(Value));
        } else if (VcsBegins(Line, "RDATE:") || VcsBegins(Line, "RDATE;")) {
            AppendRDates(Line, Entry);
        } else if (VcsBegins(Line, "ORGANIZER:") || VcsBegins(Line, "ORGANIZER;")) {
            VcsReadOrganizer(Line, R, Settings);
        } else if (VcsBegins(Line, "ATTACH")) {
            VcsReadAttach(Line, Reader, R, WorkDir, Settings);
        } else if (VcsBegins(Line, "Attendee:") || VcsBegins(Line, "Attendee;")) {
            if (!State.InAlarm) VcsReadAttendee(Line, R, State.Room, Settings, File.SourceBase);
        } else if (VcsBegins(Line, "BEGIN:VALARM") || VcsBegins(Line, "BEGIN: VALARM")) {
            State.InAlarm = true;
            if (!State.InEvent) Entry.TodoAlarm = true;
        } else if (VcsBegins(Line, "END:VALARM") || VcsBegins(Line, "END: VALARM")) {
            State.InAlarm = false;
        } else if (VcsBegins(Line, "TRIGGER")) {
            ReadTrigger(Line, R, Settings, File, State);
            State.AbsoluteAlarm = !com_DateIsNull(&R.ReminderTime);
        } else if (VcsBegins(Line, "DURATION")) {
            // An alarm's DURATION spaces its repeats; it is no entry length.
            if (!State.InAlarm) State.Duration = VcsDecodeDuration(Line);
        } else if (VcsBegins(Line, "BEGIN:VTODO") || VcsBegins(Line, "BEGIN: VTODO")) {
            // As for an event: the entry before it is cut.
            if (State.Begun) {
                Reader.Unread();
                break;
            }
            State.Begun = File.EntrySeen = true;
            Entry.TodoMarker = kVcsTodo;
            R.StartDate = R.EndDate = FILETIME{};
        } else if (VcsBegins(Line, "BEGIN:VTIMEZONE")) {
            std::string ZoneDamage;
            const std::string Tzid = VcsReadTimeZone(Reader, File.Zones, &ZoneDamage);
            if (!ZoneDamage.empty()) {
                const std::string Damage = DamageText(Reader, ZoneDamage.c_str(), "VTIMEZONE");
                if (State.Begun) NoteDamage(Entry, Damage);
                else File.Damage.push_back(Damage);
            }
            if (State.FirstZoneTzid.empty()) State.FirstZoneTzid = Tzid;
        } else if (VcsBegins(Line, "DTSTART")) {
            if (!DateLineReadable(Line, Line + 7, File.Zones)) NoteDamage(Entry, DamageText(Reader, "a date that cannot be read", Line));
            std::string Zone;
            if (VcsDecodeDate(Line + 7, Settings, File.Zones, R.StartDate, &Zone) == 1) R.AllDay = 1;
            State.StartZone = Zone;
        } else if (VcsBegins(Line, "DTEND")) {
            State.HasEnd = true;
            if (!DateLineReadable(Line, Line + 5, File.Zones)) NoteDamage(Entry, DamageText(Reader, "a date that cannot be read", Line));
            VcsDecodeDate(Line + 5, Settings, File.Zones, R.EndDate);
            if (State.Mira && com_FTDifference(&R.StartDate, &R.EndDate) == 1440) R.ApptType = APPT_ALLDAY;
        } else if (VcsBegins(Line, "DUE")) {
            if (!DateLineReadable(Line, Line + 3, File.Zones)) NoteDamage(Entry, DamageText(Reader, "a date that cannot be read", Line));
            VcsDecodeDate(Line + 3, Settings, File.Zones, R.EndDate);
        } else if (VcsBegins(Line, "DCREATED") || VcsBegins(Line, "CREATED")) {
            State.HasCreated = true;
            VcsDecodeDate(Line, Settings, File.Zones, Entry.Created);
        } else if (VcsBegins(Line, "COMPLETED")) {
            VcsDecodeDate(Line + 9, Settings, File.Zones, R.CompleteDate);
            R.entry_type = TASK_COMPLETE;
        } else if ((VcsBegins(Line, "Description;") || VcsBegins(Line, "Description:")) && !State.InAlarm) {
            ReadDescription(Line, Entry);
        }
    }
    if (!State.Begun && !Ended) {
        // Lines outside any entry may have filled the record: nothing of it
        // is handed on.
        com_Deallocate(Record, WorkDir);
        return 1;
    }
    if (!Ended) {
        char Where[64];
        std::snprintf(Where, sizeof Where, "no END line before line %ld", Reader.LineNumber());
        // The cut is what lost the rest of the entry: it names the damage.
        Entry.Damage = Where;
    }
    FinishEntry(R, WorkDir, Entry, File, Settings, State);
    // An event needs its start: without one it has no place in a calendar,
    // and a series would repeat from the first date there is. A scheduling
    // message that cancels, answers or asks for an event names it by its
    // UID alone (RFC 5546).
    if (Entry.TodoMarker != kVcsTodo && com_DateIsNull(&R.StartDate) && StartRequired(File.Method))
        NoteDamage(Entry, "no DTSTART");
    return 0;
}
