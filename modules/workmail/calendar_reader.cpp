#include "calendar_reader.h"

#include "answer_readers.h"
#include "calendar_occurrence_titles.h"
#include "calendar_recurrence.h"
#include "debug_copies.h"
#include "ews_base64.h"
#include "ews_clock.h"
#include "ews_dates.h"
#include "impersonation_token.h"
#include "item_attachments.h"
#include "item_routines.h"
#include "mail_reader.h"
#include "soap_envelope.h"
#include "workmail_settings.h"

#include "codec_options.h"
#include "filetime_ticks.h"
#include "reader_text.h"
#include "velcore.h"
#include "velcore_intl.h"
#include "whole_days.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr size_t kUnidMax = 127;

std::string CalendarText(const char* Answer, const char* Element, size_t Cap = kTextMax + 1) {
    std::string out(Cap, '\0');
    GetElementText(Answer, Element, out.data(), out.size(), nullptr);
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool IsTrue(const char* Answer, const char* Element) {
    return strcasecmp(CalendarText(Answer, Element).c_str(), "true") == 0;
}

const struct {
    const char* element;
    short type;
} kPatterns[] = {
    {"<t:AbsoluteYearlyRecurrence>", RECUR_YEARLY},  {"<t:RelativeYearlyRecurrence>", RECUR_YEARLY_NTH},
    {"<t:AbsoluteMonthlyRecurrence>", RECUR_MONTHLY}, {"<t:RelativeMonthlyRecurrence>", RECUR_MONTHLY_NTH},
    {"<t:WeeklyRecurrence>", RECUR_WEEKLY},           {"<t:DailyRecurrence>", RECUR_DAILY},
};


int DaysOfWeekMask(const std::string& Days) {
    int mask = com_FindNoCase(Days.c_str(), "Weekday", 0) ? 62 : 0;
    for (int i = 0; i < 7; ++i)
        if (com_FindNoCase(Days.c_str(), kDayNames[i], 0)) mask |= 1 << i;
    return mask;
}

void ReadIndex(const std::string& Index, int* Out) {
    const char* const names[] = {"First", "Second", "Third", "Fourth", "Last"};
    for (int i = 4; i >= 0; --i)
        if (strcasecmp(Index.c_str(), names[i]) == 0) *Out = i + 1;
}

void ReadMonth(const std::string& Month, int* Out) {
    for (int i = 0; i < 12; ++i)
        if (strcasecmp(Month.c_str(), kMonthNames[i]) == 0) *Out = i + 1;
}

// The UTC instant of a wall time on the clock of Zone, a zone velcore knows
// ("UTC" among them), or of the job's zone for none: the zone's offset at
// the wall time read as UTC is a first guess, its offset at that guess the
// one in force there.
FILETIME UtcOfWall(const FILETIME& Wall, const char* Zone) {
    FILETIME utc{};
    if (!Zone[0]) {
        com_LocalToTime(&Wall, &utc);
        return utc;
    }
    const auto offset = [&](const FILETIME& At) {
        FILETIME local = At;
        com_TZFileTimeToLocalFileTime(&At, Zone, &local);
        return static_cast<int64_t>(FileTimeTicks(local) - FileTimeTicks(At));
    };
    const FILETIME guess = TicksToFileTime(FileTimeTicks(Wall) - offset(Wall));
    return TicksToFileTime(FileTimeTicks(Wall) - offset(guess));
}

// A range's end date ("YYYY-MM-DD", the server may add its offset) is a day
// on the series' own clock, all of it in the series: the last minute of
// that day, as an RRULE's UNTIL takes in the last occurrence. Noon UTC of
// the date would leave out an evening occurrence west of Greenwich and one
// late in the day far east of it.
void ReadRangeEnd(const std::string& CalendarText, const char* Zone, FILETIME* Out) {
    FILETIME wall{};
    if (CalendarText.size() < 10 || !ParseEwsDate((CalendarText.substr(0, 10) + "T23:59:00Z").c_str(), &wall)) return;
    *Out = UtcOfWall(wall, Zone);
}

void ParseRecurrence(const char* Answer, mdat* Record) {
    if (CalendarText(Answer, "CalendarItemType") != "RecurringMaster") return;
    std::string text = Answer;
    RemoveElement(text.data(), "MeetingTimeZone");
    text.resize(std::strlen(text.c_str()));
    const char* at = nullptr;
    for (const auto& p : kPatterns)
        if ((at = std::strstr(text.c_str(), p.element))) {
            Record->Recur_Type = p.type;
            break;
        }
    if (!at) return;
    if (std::strstr(at, "Interval")) Record->Interval = std::atoi(CalendarText(at, "Interval").c_str());
    if (std::strstr(at, "DaysOfWeek")) Record->DaysOfWeek = DaysOfWeekMask(CalendarText(at, "DaysOfWeek"));
    ReadIndex(CalendarText(at, "DayOfWeekIndex"), &Record->Index);
    ReadMonth(CalendarText(at, "Month"), &Record->Month);
    if (std::strstr(at, "DayOfMonth")) Record->Day = std::atoi(CalendarText(at, "DayOfMonth").c_str());
    if (std::strstr(at, "<t:NumberedRecurrence>")) {
        Record->EndType = RECUR_END_AFTER;
        Record->Occurrences = std::atoi(CalendarText(at, "NumberOfOccurrences").c_str());
    } else if (std::strstr(at, "<t:NoEndRecurrence>")) {
        Record->EndType = RECUR_END_NEVER;
    } else if (const char* range = std::strstr(at, "<t:EndDateRecurrence>")) {
        Record->EndType = RECUR_END_BY_DATE;
        ReadRangeEnd(CalendarText(range, "EndDate"), Record->TimeZoneName, &Record->RecurEnd);
    }
    // Else the last occurrence ends the series: its start, or for whole days
    // the last minute of its last day.
    if (com_DateIsNull(&Record->RecurEnd))
        if (const char* last = std::strstr(text.c_str(), "<t:LastOccurrence>")) {
            if (!Record->AllDay) {
                ParseEwsDate(CalendarText(last, "Start").c_str(), &Record->RecurEnd);
            } else if (ParseEwsDate(CalendarText(last, "End").c_str(), &Record->RecurEnd)) {
                com_OffsetFileTimeVal(&Record->RecurEnd, -1);
            }
        }
}

// The value of attribute Name in the first start tag of Element ("t:X"); empty
// when there is none.
std::string AttributeOf(const char* Answer, const char* Element, const char* Name) {
    const std::string open = std::string("<") + Element;
    for (const char* at = std::strstr(Answer, open.c_str()); at; at = std::strstr(at + 1, open.c_str())) {
        const char after = at[open.size()];
        if (after != ' ' && after != '\n' && after != '\t') continue;
        const char* end = std::strchr(at, '>');
        const std::string tag(at, end ? static_cast<size_t>(end - at) : std::strlen(at));
        const std::string key = std::string(" ") + Name + "=\"";
        const size_t from = tag.find(key);
        if (from == std::string::npos) return {};
        const size_t value = from + key.size(), close = tag.find('"', value);
        return close == std::string::npos ? std::string() : tag.substr(value, close - value);
    }
    return {};
}

// The zone the item's times and repeat rule stand in, as the server names
// it: a series' weekdays and its start share that clock, so a writer needs
// it to place the occurrences (a Friday morning in Tokyo is a Thursday in
// UTC). Only a name velcore's zones know is handed on; other names are
// logged and the record keeps no zone.
void ParseZone(const char* Answer, mdat* Record) {
    std::string zone = AttributeOf(Answer, "t:StartTimeZone", "Id");
    if (zone.empty()) zone = AttributeOf(Answer, "t:MeetingTimeZone", "TimeZoneName");
    if (zone.empty()) zone = CalendarText(Answer, "TimeZone");
    if (zone.empty()) return;
    if (!com_GetTZInfo(zone.c_str(), nullptr, nullptr, nullptr, &Record->StartDate)) {
        com_Log("VL Warning: event \"%s\" is in the time zone \"%s\", which is not known; it is kept on the UTC "
                "clock", Record->ApptTitle, zone.c_str());
        std::snprintf(Record->TimeZoneName, sizeof Record->TimeZoneName, "UTC");
        return;
    }
    CopyField(Record->TimeZoneName, sizeof Record->TimeZoneName, zone.c_str(), sizeof Record->TimeZoneName - 1);
}

// A weekly series of a zone no one knows repeats on the weekdays of that
// zone's clock, which the record cannot name: its start, always an
// occurrence, tells by how many days that clock stands off the UTC day, and
// the weekdays are put on the UTC clock by as many.
void PutWeekdaysOnUtc(mdat* Record) {
    if (std::strcmp(Record->TimeZoneName, "UTC") != 0 || Record->Recur_Type != RECUR_WEEKLY) return;
    const int mask = Record->DaysOfWeek & 127;
    const int weekday = static_cast<int>((FileTimeTicks(Record->StartDate) / kTicksPerDay + 1) % 7);  // 1601-01-01: Monday
    if (mask == 0 || (mask & (1 << weekday))) return;
    const auto rotated = [&](int days) {  // every weekday moved by days
        int out = 0;
        for (int d = 0; d < 7; ++d)
            if (mask & (1 << d)) out |= 1 << ((d + days + 7) % 7);
        return out;
    };
    const bool before = mask & (1 << ((weekday + 1) % 7)), after = mask & (1 << ((weekday + 6) % 7));
    if (before == after) {
        com_Log("VL Warning: event \"%s\": the weekdays of its zone cannot be put on the UTC clock",
                Record->ApptTitle);
        return;
    }
    Record->DaysOfWeek = rotated(before ? -1 : 1);
}

// A whole-day item holds midnights of its days in its own zone, and the
// writers take whole days on the job's clock (docs/reliability.md): a date
// moves to the job's midnight of the day it has in the item's zone (the
// nearest midnight there, so that a zone rule changed by an hour keeps the
// day). The days are then the item's wherever the job runs. An item
// without a zone keeps its dates.
void OntoJobMidnight(FILETIME* Date, const char* Zone) {
    if (com_DateIsNull(Date)) return;
    FILETIME wall{};
    if (!com_TZFileTimeToLocalFileTime(Date, Zone, &wall)) return;
    const FILETIME midnight = TicksToFileTime((FileTimeTicks(wall) + kTicksPerDay / 2) / kTicksPerDay * kTicksPerDay);
    com_LocalToTime(&midnight, Date);
}

// Minutes since 1601 of the zone's wall clock at a UTC date.
int64_t WallMinutesIn(const FILETIME& Date, const char* Zone) {
    FILETIME wall = Date;
    com_TZFileTimeToLocalFileTime(&Date, Zone, &wall);
    return static_cast<int64_t>(FileTimeTicks(wall) / kTicksPerMinute);
}

void WholeDaysOntoJobClock(mdat* Record) {
    const char* zone = Record->TimeZoneName;
    if (!Record->AllDay || !zone[0]) return;
    OntoJobMidnight(&Record->StartDate, zone);
    OntoJobMidnight(&Record->EndDate, zone);
    // The series' end, the last minute of its last day, as the last minute
    // before the job's midnight after that day.
    if (!com_DateIsNull(&Record->RecurEnd)) {
        com_OffsetFileTimeVal(&Record->RecurEnd, 1);
        OntoJobMidnight(&Record->RecurEnd, zone);
        com_OffsetFileTimeVal(&Record->RecurEnd, -1);
    }
    for (int i = 0; i < Record->breakouts; ++i) {
        mdat_breakout* b = Record->BreakoutList[i];
        if (!b) continue;
        OntoJobMidnight(&b->BoOrig, zone);
        // An occurrence moved to a time of day keeps its instants.
        if (b->BoType == BO_CHANGED && !IsWholeDaysOfWall(WallMinutesIn(b->BoStart, zone), WallMinutesIn(b->BoEnd, zone)))
            continue;
        for (FILETIME* date : {&b->BoStart, &b->BoEnd}) OntoJobMidnight(date, zone);
    }
}

// The changed and deleted occurrences, one breakout each.
void ParseOccurrences(const char* Answer, mdat* Record) {
    enum { None, Changed, Deleted } in = None;
    FILETIME start{}, end{}, original{};
    FILETIME* next = nullptr;  // the date the next line gives
    const char* cursor = Answer;
    char line[1024];
    while (NextAnswerLine(&cursor, line, sizeof line) == 0) {
        if (next) {
            ParseEwsDate(line, next);
            next = nullptr;
        } else if (strcasecmp(line, "<t:Occurrence>") == 0 || strcasecmp(line, "<t:DeletedOccurrence>") == 0) {
            in = strcasecmp(line, "<t:Occurrence>") == 0 ? Changed : Deleted;
            start = end = original = FILETIME{};
        } else if (in == None) {
            continue;
        } else if (strcasecmp(line, "<t:Start>") == 0) {
            next = in == Changed ? &start : &original;
        } else if (strcasecmp(line, "<t:End>") == 0) {
            next = &end;
        } else if (strcasecmp(line, "<t:OriginalStart>") == 0) {
            next = &original;
        } else if (strcasecmp(line, "</t:Occurrence>") == 0 || strcasecmp(line, "</t:DeletedOccurrence>") == 0) {
            mdat_breakout* breakout = com_AllocBreakout(Record);
            if (!breakout) return;
            breakout->BoType = in == Changed ? BO_CHANGED : BO_DELETED;
            breakout->BoOrig = original;
            breakout->BoStart = in == Changed ? start : FILETIME{};
            breakout->BoEnd = in == Changed ? end : FILETIME{};
            ++Record->breakouts;
            in = None;
        }
    }
}

// The value of the extended property with PropertyId Id.
std::string GetExtendedValue(const char* Answer, const char* Id) {
    const std::string attribute = std::string("PropertyId=\"") + Id + "\"";
    for (const char* at = std::strstr(Answer, "<t:ExtendedFieldURI"); at;
         at = std::strstr(at + 1, "<t:ExtendedFieldURI")) {
        const char* lineEnd = std::strchr(at, '\n');
        const std::string tag(at, lineEnd ? static_cast<size_t>(lineEnd - at) : std::strlen(at));
        if (tag.find(attribute) != std::string::npos) return CalendarText(at, "Value", 129);
    }
    return {};
}

std::string BytesToHex(const std::string& Bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : Bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

void ParseOrganizer(const char* Answer, mdat* Record) {
    const char* from = std::strstr(Answer, "<t:Organizer>");
    if (!from) return;
    const char* to = std::strstr(from, "</t:Organizer>");
    const std::string block(from, to ? static_cast<size_t>(to - from) : std::strlen(from));
    CopyField(Record->Organizer, sizeof Record->Organizer, CalendarText(block.c_str(), "Name").c_str(), kTextMax);
    CopyField(Record->OrganizerEmail, sizeof Record->OrganizerEmail, CalendarText(block.c_str(), "EmailAddress").c_str(),
              kTextMax);
}

int ResponseOf(const char* Response) {
    if (strcasecmp(Response, "Accept") == 0) return RESP_ACCEPTED;
    if (strcasecmp(Response, "Decline") == 0) return RESP_DECLINED;
    if (strcasecmp(Response, "Tentative") == 0) return RESP_TENTATIVE;
    return RESP_NONE;
}

void ParseAttendees(const char* Answer, const char* Element, int RecipType, mdat* Record) {
    const std::string open = std::string("<t:") + Element + ">", close = std::string("</t:") + Element + ">";
    const char* from = std::strstr(Answer, open.c_str());
    if (!from) return;
    const char* to = std::strstr(from, close.c_str());
    const std::string block(from, to ? static_cast<size_t>(to - from) : std::strlen(from));
    const char* cursor = block.c_str();
    char line[1024];
    std::string name, address, after;
    int response = RESP_NONE;
    while (NextAnswerLine(&cursor, line, sizeof line) == 0) {
        // The server sends "&", "<" and ">" of a name as entities.
        if (after == "<t:Name>" || after == "<t:EmailAddress>") com_Unescape(line);
        if (after == "<t:Name>") name = line;
        else if (after == "<t:EmailAddress>") address = line;
        else if (after == "<t:ResponseType>") response = ResponseOf(line);
        after = line;
        if (std::strcmp(line, "</t:Attendee>") != 0) continue;
        const bool organizer = (!name.empty() && strcasecmp(name.c_str(), Record->Organizer) == 0) ||
                               (!address.empty() && strcasecmp(address.c_str(), Record->OrganizerEmail) == 0);
        if (organizer) AddRecipient(Record, RECIP_ORGANIZER, name.c_str(), address.c_str(), 1);
        else AddRecipient(Record, RecipType, name.c_str(), address.c_str(), response);
        name.clear();
        address.clear();
        response = RESP_NONE;
    }
}

// The organizer joins the attendees when none of them is the organizer.
void AddOrganizer(mdat* Record) {
    if (Record->nrecip == 0 || (!Record->Organizer[0] && !Record->OrganizerEmail[0])) return;
    for (int i = 0; i < Record->nrecip; ++i) {
        const mdat_recip* r = Record->RecipList[i];
        if ((Record->OrganizerEmail[0] && strcasecmp(r->RecipEmail, Record->OrganizerEmail) == 0) ||
            (Record->Organizer[0] && strcasecmp(r->RecipName, Record->Organizer) == 0))
            return;
    }
    AddRecipient(Record, RECIP_ORGANIZER, Record->Organizer, Record->OrganizerEmail, 1);
}

short FreeBusyOf(const std::string& Status) {
    if (Status == "Free") return FREE_FREE;
    if (Status == "Tentative") return FREE_TENTATIVE;
    if (Status == "OOF") return FREE_OUT_OF_OFFICE;
    return FREE_BUSY;
}

std::string GetCalendarItemBody(const ItemId& Item) {
    return "<ItemShape>\n<t:BaseShape>AllProperties</t:BaseShape>\n<t:BodyType>Text</t:BodyType>\n"
           "<t:AdditionalProperties>\n"
           "<t:ExtendedFieldURI DistinguishedPropertySetId=\"Meeting\" PropertyId=\"3\" PropertyType=\"Binary\" />\n"
           "</t:AdditionalProperties>\n</ItemShape>\n<ItemIds>\n<t:ItemId Id=\"" +
           XmlEscaped(Item.id) + "\" ChangeKey=\"" + XmlEscaped(Item.changeKey) + "\"/>\n</ItemIds>\n";
}

bool StartedBeforeNow(const FILETIME& Start) {
    const FILETIME now = TicksToFileTime(static_cast<uint64_t>(Clock().Now() + kUnixEpochSeconds) * kTicksPerSecond);
    return FileTimeTicks(Start) < FileTimeTicks(now);
}

// One calendar item; false when the folder ends.
bool ReadEvent(FolderRun& run, const ItemId& Item, int Number) {
    CheckTokenExpiry();
    com_ResetObject(run.Record);
    // An item that cannot be fetched is reported; the folder goes on.
    const std::string answer = std::string(run.WorkDir) + "calendar.xml";
    std::string text;
    const int fetched =
        FetchItemText(GetCalendarItemBody(Item), answer, "calendar entry", &text, gWm.calDebug ? "awscal" : "");
    if (fetched != ITEM_CONVERTED) return ReportItem(run, fetched);
    if (!ParseCalendarItem(text.c_str(), run.Record, run.WorkDir)) {
        com_Log("VL Error: calendar entry without start or end, not read");
        return ReportItem(run, ITEM_FAILED);
    }
    // A changed occurrence's own title and place are not in the series' answer.
    if (run.Record->Recur_Type != RECUR_NONE && !ReadOccurrenceTitles(text.c_str(), run.Record, run.WorkDir))
        return ReportItem(run, ITEM_FAILED);
    GetItemAttachments(text.c_str(), run.Record, run.WorkDir);
    if (gLogSubject) com_Log("WorkMail calendar event: %s", run.Record->ApptTitle);
    if (gWm.upcomingOnly && StartedBeforeNow(run.Record->StartDate)) {
        com_Log("VL Warning: calender entry is in the past");
        return ReportItem(run, ITEM_OUT_OF_RANGE);
    }
    if (!com_Check_MaxCalDate(&run.Record->StartDate)) {
        com_Log("VL Warning: calender entry out of date range");
        return ReportItem(run, ITEM_OUT_OF_RANGE);
    }
    return HandOnItem(run, OBJ_APPT, Number, "Calendar");
}

}  // namespace

int ParseCalendarItem(const char* Answer, mdat* Record, const char* WorkDir) {
    // Items of neighbouring meetings must not answer the searches below.
    std::string text = Answer;
    RemoveElement(text.data(), "AdjacentMeetings");
    RemoveElement(text.data(), "ConflictingMeetings");
    text.resize(std::strlen(text.c_str()));
    const char* answer = text.c_str();
    if (!ParseEwsDate(CalendarText(answer, "Start").c_str(), &Record->StartDate) ||
        !ParseEwsDate(CalendarText(answer, "End").c_str(), &Record->EndDate))
        return 0;
    CopyField(Record->ApptTitle, sizeof Record->ApptTitle, CalendarText(answer, "Subject").c_str(), kTextMax);
    CopyField(Record->Location, sizeof Record->Location, CalendarText(answer, "Location").c_str(), kTextMax);
    const std::string uid = CalendarText(answer, "UID");
    std::string unid = uid;
    if (unid.empty()) {
        std::string id = GetExtendedValue(answer, "3");
        id.resize(DecodeBase64Text(id.data()));
        unid = BytesToHex(id);
    }
    CopyField(Record->UNID, sizeof Record->UNID, unid.c_str(), kUnidMax);
    // The event's UID is the one the calendar writers give it.
    CopyField(Record->MessageId, sizeof Record->MessageId, uid.c_str(), sizeof Record->MessageId - 1);
    Record->Importance = ImportanceOfName(CalendarText(answer, "Importance"));
    Record->Priority = Record->Importance;
    if (IsTrue(answer, "IsAllDayEvent")) Record->AllDay = 1;
    if (IsTrue(answer, "ReminderIsSet")) {
        Record->ApptType = APPT_REMINDER;
        Record->Reminder = 1;
        Record->Reminder_Period = std::atoi(CalendarText(answer, "ReminderMinutesBeforeStart").c_str());
    }
    if (IsTrue(answer, "IsMeeting")) Record->ApptType = APPT_MEETING;
    std::string freeBusy = CalendarText(answer, "LegacyFreeBusyStatus");
    if (freeBusy.empty()) freeBusy = CalendarText(answer, "LegacyFreeBusyType");
    Record->freetime = FreeBusyOf(freeBusy);
    if (CalendarText(answer, "Sensitivity") == "Private") Record->Private = 1;
    const std::string body = BodyTextOf(answer);
    if (!body.empty()) com_WriteNotes(Record, body.c_str(), WorkDir);
    ParseZone(answer, Record);
    ParseRecurrence(answer, Record);
    PutWeekdaysOnUtc(Record);
    ParseCategories(answer, Record);
    ParseOrganizer(answer, Record);
    ParseAttendees(answer, "RequiredAttendees", RECIP_TO, Record);
    ParseAttendees(answer, "OptionalAttendees", RECIP_CC, Record);
    AddOrganizer(Record);
    if (Record->Recur_Type != RECUR_NONE) ParseOccurrences(answer, Record);
    WholeDaysOntoJobClock(Record);
    return 1;
}

void ReadCalendarFolder(FolderRun& run, const EwsFolder& Folder) {
    std::vector<ItemId> items;
    // A listing that failed midway still gives the items of its pages.
    ListItemIds(Folder, run.WorkDir, "", &items);
    for (size_t i = 0; i < items.size(); ++i)
        if (!ReadEvent(run, items[i], static_cast<int>(i) + 1)) break;
}
