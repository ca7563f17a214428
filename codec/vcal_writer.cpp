// WriteVCalEvent: a calendar record as an iCalendar VEVENT, followed by one
// VEVENT per changed occurrence.
//
// The writer works on copies of the fields it adjusts (title, start, end,
// occurrence texts) and puts ItemHash back after taking the UID from it, so
// the record is left as it was.
#include "codec_options.h"
#include "repeat_rule_fit.h"
#include "system_time.h"
#include "vcal_writer.h"

#include "item_hash.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kVTimeZoneCap = 8192;
constexpr size_t kTzidCap = 128;
constexpr size_t kRuleCap = 512;
constexpr size_t kAttendeeLineCap = 1024;
// Room for the clock changes of one year (two, and any change of a zone's
// standard offset).
constexpr int kChangesPerYear = 4;
constexpr int kLastDaylightYear = 2037;

std::string MinuteText(const FILETIME& date) {
    const SYSTEMTIME T = FileTimeToSystemTime(date);
    char text[48];
    snprintf(text, sizeof text, "%d%02d%02dT%02d%02d", T.wYear, T.wMonth, T.wDay, T.wHour, T.wMinute);
    return text;
}

std::string UtcText(const FILETIME& date) {
    const SYSTEMTIME T = FileTimeToSystemTime(date);
    char text[48];
    snprintf(text, sizeof text, "%d%02d%02dT%02d%02d%02dZ", T.wYear, T.wMonth, T.wDay, T.wHour, T.wMinute,
             T.wSecond);
    return text;
}

// A wall time to the second, without zone.
std::string WallText(const FILETIME& date) {
    const SYSTEMTIME T = FileTimeToSystemTime(date);
    char text[48];
    snprintf(text, sizeof text, "%d%02d%02dT%02d%02d%02d", T.wYear, T.wMonth, T.wDay, T.wHour, T.wMinute, T.wSecond);
    return text;
}

std::string DateText(const FILETIME& date) {
    const SYSTEMTIME T = FileTimeToSystemTime(date);
    char text[48];
    snprintf(text, sizeof text, "%d%02d%02d", T.wYear, T.wMonth, T.wDay);
    return text;
}

// A parameter value in quotes, without the quotes and control characters
// that would end it early.
std::string ParamText(const char* text) {
    std::string out = "\"";
    for (const char* P = text; *P; ++P)
        if (*P != '"' && static_cast<unsigned char>(*P) >= 0x20) out += *P;
    return out + "\"";
}

// An address after "mailto:": no control characters, blanks or quotes.
std::string AddressText(const char* text) {
    std::string out;
    for (const char* P = text; *P; ++P)
        if (*P != '"' && static_cast<unsigned char>(*P) > 0x20) out += *P;
    return out;
}

const char* RoleOf(int recipType) {
    switch (recipType) {
        case RECIP_TO: return "REQ-PARTICIPANT";
        case RECIP_CC: return "OPT-PARTICIPANT";
        default: return "NON-PARTICIPANT";  // for-information attendees
    }
}

const char* PartStatOf(int recipStatus) {
    switch (recipStatus) {
        case RESP_ACCEPTED: return "ACCEPTED";
        case RESP_DECLINED: return "DECLINED";
        case RESP_TENTATIVE: return "TENTATIVE";
        default: return "NEEDS-ACTION";
    }
}

// While the event is written, a calendar file's zone that only the process
// which read the file knows (its name ends in a '~' and a hash) stands as the
// yearly rule the record's zone fields carry, a zone known everywhere; the
// record gets its name back afterwards.
class RecordZoneKnown {
public:
    explicit RecordZoneKnown(mdat& record) : record_(record) {
        std::memcpy(kept_, record.TimeZoneName, sizeof kept_);
        if (!std::strchr(record.TimeZoneName, '~') || com_DateIsNull(&record.TZStdDate) ||
            com_GetTZInfo(record.TimeZoneName, nullptr, nullptr, nullptr, &record.StartDate))
            return;
        char rule[sizeof record.TimeZoneName];
        if (com_DefineRuleZone(record.TimeZoneName, record.TZBias + record.TZStdBias,
                               record.TZDstBias - record.TZStdBias, &record.TZStdDate, &record.TZDstDate, rule,
                               sizeof rule))
            std::memcpy(record.TimeZoneName, rule, sizeof rule);
    }
    ~RecordZoneKnown() { std::memcpy(record_.TimeZoneName, kept_, sizeof kept_); }
    RecordZoneKnown(const RecordZoneKnown&) = delete;
    RecordZoneKnown& operator=(const RecordZoneKnown&) = delete;

private:
    mdat& record_;
    char kept_[sizeof mdat::TimeZoneName];
};

class EventWriter {
public:
    EventWriter(mdat& record, const char* WorkDir, int attendeeIndex)
        : record_(record), WorkDir_(WorkDir), attendeeIndex_(attendeeIndex), out_(gVCalFile) {}

    void Write();

private:
    std::string Converted(const char* text) const;
    std::string Uid();
    void PrepareZone();
    void ChooseSeriesClock();
    std::string Rule();
    std::string PatternRule();
    FILETIME InEventZone(FILETIME date) const;
    std::string OccurrenceText(const char* name, const FILETIME& date) const;
    void WriteZoneOffsets() const;
    FILETIME ShownStart() const;
    void WriteTextProperty(const char* name, const char* value) const;
    void WriteEntryState() const;
    void WriteDate(const char* name, FILETIME date) const;
    void WriteAttendees() const;
    void WriteOrganizer() const;
    void WriteAlarm(const std::string& title) const;
    void WriteOccurrence(int index, const mdat_breakout& breakout) const;
    void WriteAttendeeFile(const char* path) const;

    mdat& record_;
    const char* WorkDir_;
    int attendeeIndex_;
    FILE* out_;
    std::string uid_;
    std::string tzid_;
    // The zone whose wall clock the event's times are written in: the TZID's
    // zone, or the zone a series without TZID repeats in (floatingSeries_).
    std::string zone_;
    bool floatingSeries_ = false;
    // A series without a zone of its own repeats on UTC days.
    bool utcSeries_ = false;
    FILETIME start_{}, end_{};
    bool allDay_ = false;
};

std::string EventWriter::Converted(const char* text) const {
    std::string out(2 * strlen(text) + 16, '\0');
    CopyUtf8Text(text, record_.CodePage, out.data(), out.size());
    out.resize(strlen(out.c_str()));
    return out;
}

// With a VCALENDAR around the event, the zone's VTIMEZONE goes first and the
// event's times are written in that zone: the zone's rule of the event's
// start, which for a zone that changed its rules since is not today's, or
// for a series over a change of its rules, the rule of each year.
void EventWriter::PrepareZone() {
    fputs("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Velmora Migrator\n", out_);
    if (!record_.TimeZoneName[0]) return;
    std::string block(kVTimeZoneCap, '\0');
    char tzid[kTzidCap] = "";
    FILETIME from{}, until{};
    com_ZoneSpanOf(&record_, &from, &until);
    if (!com_GetVTimeZoneSpan(record_.TimeZoneName, &from, &until, block.data(), block.size(), tzid, sizeof tzid))
        return;
    fputs(block.c_str(), out_);
    tzid_ = tzid;
    zone_ = record_.TimeZoneName;
}

// A timed series keeps its wall time and weekday in its own zone: the rule
// is read on that zone's clock, so DTSTART, EXDATE and RECURRENCE-ID must
// be on it too. Without a TZID the series is written in its zone's wall
// time without zone (the vCalendar 1.0 way, with a TZ line saying which);
// a series without zone, or one in a zone that is UTC all year, in UTC.
// Nothing here depends on the zone the job runs in.
void EventWriter::ChooseSeriesClock() {
    if (allDay_ || !tzid_.empty() || record_.Recur_Type == RECUR_NONE) return;
    int bias = 0, daylightBias = 0, standardBias = 0;
    const bool known = record_.TimeZoneName[0] &&
                       com_GetTZInfo(record_.TimeZoneName, &bias, &daylightBias, &standardBias, &start_);
    if (known && (bias != 0 || daylightBias != 0)) {
        zone_ = record_.TimeZoneName;
        floatingSeries_ = true;
    } else if (gUtcTimes) {
        utcSeries_ = true;
    }
}

// The record's rule; a rule read from a calendar file that the record's
// pattern cannot hold (the second to last Friday, day 31 of the months that
// have one) is written as it was read, with the pattern's end.
std::string EventWriter::Rule() {
    const std::string generated = PatternRule();
    // A rule that filled the record's field may have been cut: not kept.
    const bool whole = std::strlen(record_.RRuleText) < sizeof record_.RRuleText - 1;
    if (generated.empty() || !whole || PatternReadingOfRule(record_.RRuleText, record_).empty()) return generated;
    return KeptRule(record_.RRuleText, generated);
}

// The record's pattern as a rule, on the clock its dates are written on. A
// series in wall time without zone ends in wall time too (RFC 5545 3.3.10:
// UNTIL takes the form of DTSTART).
std::string EventWriter::PatternRule() {
    char rule[kRuleCap] = "";
    if (!utcSeries_) {
        com_Genrrule(&record_, rule, sizeof rule);
        std::string text = rule;
        const size_t until = text.find(";UNTIL=");
        if (floatingSeries_ && until != std::string::npos && text.back() == 'Z')
            text = text.substr(0, until) + ";UNTIL=" + WallText(InEventZone(record_.RecurEnd));
        return text;
    }
    char kept[sizeof record_.TimeZoneName];
    std::memcpy(kept, record_.TimeZoneName, sizeof kept);
    com_strncpy(record_.TimeZoneName, "UTC", sizeof record_.TimeZoneName - 1);
    com_Genrrule(&record_, rule, sizeof rule);
    std::memcpy(record_.TimeZoneName, kept, sizeof kept);
    return rule;
}

// A UTC date as the event shows it: in the event's zone when it has one,
// else in local time (whole days are always the job's local dates, the
// form every reader hands them on in).
FILETIME EventWriter::InEventZone(FILETIME date) const {
    if (zone_.empty() || allDay_) return *ToLocalFileTime(&date);
    int bias = 0, daylightBias = 0, standardBias = 0, daylightOffset = 0, known = 0;
    com_GetTZInfo(zone_.c_str(), &bias, &daylightBias, &standardBias, &date);
    const bool daylight = com_TZDateIsDST(&date, zone_.c_str(), &daylightOffset, &known);
    com_OffsetFileTimeVal(&date, -bias + (daylight ? daylightOffset : 0));
    return date;
}

// The start as the alarm and DCREATED texts show it.
FILETIME EventWriter::ShownStart() const {
    return allDay_ || !zone_.empty() ? InEventZone(start_) : start_;
}

// An EXDATE or RECURRENCE-ID value on the clock of the series' DTSTART, so
// that it names one of the rule's instances.
std::string EventWriter::OccurrenceText(const char* name, const FILETIME& date) const {
    if (allDay_) return std::string(name) + ";VALUE=DATE:" + DateText(InEventZone(date));
    if (floatingSeries_) return std::string(name) + ":" + WallText(InEventZone(date));
    return std::string(name) + ":" + UtcText(date);
}

// A vCalendar 1.0 offset from UTC: "-05:00", "+05:30".
std::string OffsetText(int minutes) {
    const int east = minutes < 0 ? -minutes : minutes;
    char text[16];
    snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', east / 60, east % 60);
    return text;
}

// The vCalendar 1.0 zone of a series written in wall time: its standard
// offset at the start, and one DAYLIGHT line for every daylight period of
// the years the series spans, so that a reader of that version places each
// occurrence by the file alone. A series without end, or one whose count
// runs past it, is given the years up to 2037, the last its zone's rules
// are compared for when a calendar file is read (com_ZoneSpanOf).
void EventWriter::WriteZoneOffsets() const {
    if (!floatingSeries_) return;
    int bias = 0, daylightBias = 0, standardBias = 0;
    com_GetTZInfo(zone_.c_str(), &bias, &daylightBias, &standardBias, &start_);
    fprintf(out_, "TZ:%s\n", OffsetText(-bias).c_str());

    FILETIME from{}, until{};
    com_ZoneSpanOf(&record_, &from, &until);
    const int firstYear = FileTimeToSystemTime(from).wYear;
    const int lastYear = std::min<int>(FileTimeToSystemTime(until).wYear, std::max(kLastDaylightYear, firstYear + 1));
    // A period that began the year before or ends the year after the span
    // is written whole.
    FILETIME searchFrom{}, searchUntil{};
    com_Create_FileTime(1, 1, firstYear - 1, 0, 0, 0, &searchFrom);
    com_Create_FileTime(1, 1, lastYear + 2, 0, 0, 0, &searchUntil);
    std::vector<ZoneClockChange> changes(static_cast<size_t>(kChangesPerYear) * (lastYear - firstYear + 3));
    const int count = com_GetZoneChanges(zone_.c_str(), &searchFrom, &searchUntil, changes.data(),
                                         static_cast<int>(changes.size()));
    for (int i = 0; i + 1 < count; ++i) {
        const ZoneClockChange& begin = changes[i];
        const ZoneClockChange& end = changes[i + 1];
        if (begin.DaylightMinutes == 0 || end.DaylightMinutes != 0) continue;
        // Each change on the wall clock in force before it.
        FILETIME beginWall = begin.At, endWall = end.At;
        com_OffsetFileTimeVal(&beginWall, begin.OffsetMinutes - begin.DaylightMinutes);
        com_OffsetFileTimeVal(&endWall, begin.OffsetMinutes);
        if (FileTimeToSystemTime(endWall).wYear < firstYear || FileTimeToSystemTime(beginWall).wYear > lastYear)
            continue;
        fprintf(out_, "DAYLIGHT:TRUE;%s;%s;%s;;\n", OffsetText(begin.OffsetMinutes).c_str(),
                WallText(beginWall).c_str(), WallText(endWall).c_str());
    }
}

// The source's UID where the record carries one (calendar files keep it
// in MessageId), else one made from the item's hash. Whole days go into
// the hash as the dates they are, not as the job's midnights, so the UID
// does not depend on the zone the job runs in.
std::string EventWriter::Uid() {
    if (record_.ObjectType == OBJ_APPT && record_.MessageId[0] && strcmp(record_.MessageId, "No Message ID") != 0) {
        std::string uid;
        for (const char* P = record_.MessageId; *P; ++P)
            if (static_cast<unsigned char>(*P) >= 0x20) uid += *P;
        if (!uid.empty()) return uid;
    }
    if (!allDay_) return CurrentItemHashText(record_, WorkDir_);
    const FILETIME start = record_.StartDate, end = record_.EndDate;
    record_.StartDate = InEventZone(start);
    record_.EndDate = InEventZone(end);
    std::string uid = CurrentItemHashText(record_, WorkDir_);
    record_.StartDate = start;
    record_.EndDate = end;
    return uid;
}

// An empty value leaves the property out: readers refuse a property without
// a value.
void EventWriter::WriteTextProperty(const char* name, const char* value) const {
    if (!value[0]) return;
    fprintf(out_, "%s:", name);
    WriteFoldedText(static_cast<int>(strlen(name)) + 1, value);
}

// Dates of the main event: a DATE for all-day events, the zone's local time
// with a TZID, else UTC or (without gUtcTimes) floating local time.
void EventWriter::WriteDate(const char* name, FILETIME date) const {
    if (allDay_) {
        fprintf(out_, "%s;VALUE=DATE:%s\n", name, DateText(InEventZone(date)).c_str());
    } else if (!tzid_.empty()) {
        fprintf(out_, "%s;TZID=\"%s\":%s00\n", name, tzid_.c_str(), MinuteText(InEventZone(date)).c_str());
    } else if (floatingSeries_) {
        fprintf(out_, "%s:%s00\n", name, MinuteText(InEventZone(date)).c_str());
    } else if (gUtcTimes || utcSeries_) {
        fprintf(out_, "%s:%s00Z\n", name, MinuteText(date).c_str());
    } else {
        fprintf(out_, "%s:%s00\n", name, MinuteText(*ToLocalFileTime(&date)).c_str());
    }
}

// What the entry is besides its times, which its changed occurrences
// share: priority (none for normal), privacy, free/busy state (TRANSP, with
// Outlook's status for the two states TRANSP cannot tell; busy is what an
// event is without them) and categories.
void EventWriter::WriteEntryState() const {
    if (record_.Importance == IMPORTANCE_HIGH) fputs("PRIORITY:1\n", out_);
    if (record_.Importance == IMPORTANCE_LOW) fputs("PRIORITY:9\n", out_);
    if (record_.Private) fputs("CLASS:PRIVATE\n", out_);
    // The Oracle dialect writes a TRANSP of its own.
    if (!gOracleExtras) {
        if (record_.freetime == FREE_FREE) fputs("TRANSP:TRANSPARENT\n", out_);
        if (record_.freetime == FREE_TENTATIVE) fputs("X-MICROSOFT-CDO-BUSYSTATUS:TENTATIVE\n", out_);
        if (record_.freetime == FREE_OUT_OF_OFFICE) fputs("X-MICROSOFT-CDO-BUSYSTATUS:OOF\n", out_);
    }
    WriteCalCategories(Converted(record_.Categories).c_str());
}

void EventWriter::WriteAttendees() const {
    const char* rsvp = record_.ResponseRequested ? "TRUE" : "FALSE";
    for (int I = 0; I < record_.nrecip; ++I) {
        const mdat_recip* recip = record_.RecipList[I];
        if (!recip || (attendeeIndex_ != -1 && attendeeIndex_ != I) || recip->RecipType == RECIP_ORGANIZER)
            continue;
        fprintf(out_, "ATTENDEE;CN=%s;ROLE=%s;PARTSTAT=%s;RSVP=%s:mailto:%s\n",
                ParamText(Converted(recip->RecipName).c_str()).c_str(), RoleOf(recip->RecipType),
                PartStatOf(recip->RecipStatus), rsvp, AddressText(recip->RecipEmail).c_str());
    }
}

void EventWriter::WriteOrganizer() const {
    const char* organizer = strchr(record_.OrganizerEmail, '@') ? record_.OrganizerEmail : record_.Organizer;
    if (!organizer[0]) return;
    if (strchr(organizer, '@')) {
        fprintf(out_, "ORGANIZER:mailto:%s\n", AddressText(organizer).c_str());
    } else {
        WriteTextProperty("ORGANIZER", organizer);
    }
}

void EventWriter::WriteAlarm(const std::string& title) const {
    char when[64];
    const FILETIME start = ShownStart();
    com_FileTimeToText(&start, when, sizeof when);
    const std::string location = Converted(record_.Location[0] ? record_.Location : "My Location");
    const std::string text = title + " at " + when + ", Location: " + location;
    // A negative lead is an alarm after the start.
    const int lead = record_.Reminder_Period;
    fprintf(out_, "BEGIN:VALARM\nTRIGGER:%sPT%dM\nACTION:DISPLAY\n", lead < 0 ? "" : "-", lead < 0 ? -lead : lead);
    WriteTextProperty("DESCRIPTION", text.c_str());
    fputs("END:VALARM\n", out_);
}

void EventWriter::WriteAttendeeFile(const char* path) const {
    FILE* in = fopen(path, "rb");
    if (!in) return;
    const char* rsvp = record_.ResponseRequested ? "TRUE" : "FALSE";
    char line[kAttendeeLineCap];
    while (fgets(line, sizeof line, in)) {
        line[strcspn(line, "\r\n")] = '\0';
        char *name, *address;
        int status;
        if (SplitAttendee(line, &name, &address, &status) < 2 || !address[0]) continue;
        fprintf(out_, "ATTENDEE;CN=%s;ROLE=%s;RSVP=%s:mailto:%s\n", ParamText(Converted(name).c_str()).c_str(),
                status ? "REQ-PARTICIPANT" : "OPT-PARTICIPANT", rsvp, AddressText(address).c_str());
    }
    fclose(in);
}

void EventWriter::WriteOccurrence(int index, const mdat_breakout& breakout) const {
    fprintf(out_, "BEGIN:VEVENT\nUID:%s\n", uid_.c_str());
    char title[sizeof record_.ApptTitle];
    com_strncpy(title, breakout.BoSubject[0] ? breakout.BoSubject : record_.ApptTitle, 255);
    com_LineTerminate(title);
    WriteTextProperty("LOCATION", Converted(breakout.BoLocation[0] ? breakout.BoLocation : record_.Location).c_str());
    WriteTextProperty("SUMMARY", Converted(title).c_str());
    WriteEntryState();
    if (breakout.BoNotesFile[0] && gCalNotesBuf) {
        ReadFileText(breakout.BoNotesFile, gCalNotesBuf, CAL_NOTES_BUF_MIN);
        WriteTextProperty("DESCRIPTION", Converted(gCalNotesBuf).c_str());
    }
    WriteOrganizer();
    if (breakout.BoAttendeeFile[0])
        WriteAttendeeFile(breakout.BoAttendeeFile);
    else
        WriteAttendees();
    fprintf(out_, "%s\n", OccurrenceText("RECURRENCE-ID", breakout.BoOrig).c_str());
    // An occurrence of a whole-day series moved to other days is days too,
    // as the series writes them; one given a time of day keeps it.
    const SYSTEMTIME from = FileTimeToSystemTime(InEventZone(breakout.BoStart));
    if (allDay_ && from.wHour == 0 && from.wMinute == 0) {
        FILETIME end = breakout.BoEnd;
        if (com_FTDifference(&breakout.BoStart, &end) < 1440) {
            end = breakout.BoStart;
            com_OffsetFileTimeVal(&end, 1440);
        }
        fprintf(out_, "DTSTART;VALUE=DATE:%s\nDTEND;VALUE=DATE:%s\n", DateText(InEventZone(breakout.BoStart)).c_str(),
                DateText(InEventZone(end)).c_str());
    } else {
        fprintf(out_, "DTSTART:%s\nDTEND:%s\n", UtcText(breakout.BoStart).c_str(), UtcText(breakout.BoEnd).c_str());
    }
    fprintf(out_, "SEQUENCE:%d\nEND:VEVENT\n", index + 1);
}

void EventWriter::Write() {
    char title[sizeof record_.ApptTitle];
    com_strncpy(title, record_.ApptTitle, sizeof title - 1);
    com_LineTerminate(title);
    start_ = record_.StartDate;
    end_ = record_.EndDate;
    if (com_FTDifference(&start_, &end_) < 0) end_ = start_;
    allDay_ = record_.ApptType == APPT_ANNIVERSARY || record_.ApptType == APPT_ALLDAY || record_.AllDay;
    // A whole day that ends where it starts, or before its midnight, is
    // that one day: DTEND names the day after it.
    if (allDay_ && com_FTDifference(&start_, &end_) < 1440) {
        end_ = start_;
        com_OffsetFileTimeVal(&end_, 1440);
    }

    if (gVCalWrapper) PrepareZone();
    ChooseSeriesClock();
    uid_ = Uid();
    fprintf(out_, "BEGIN:VEVENT\nUID:%s\n", uid_.c_str());
    WriteTextProperty("LOCATION", record_.Location);
    WriteTextProperty("SUMMARY", title);
    WriteEntryState();

    if (gOracleExtras) {
        fprintf(out_, "TRANSP:1\nSTATUS:CONFIRMED\nSEQUENCE:0\nDCREATED:%s00Z\nX-ORACLE-CLASS:NORMAL\n",
                MinuteText(ShownStart()).c_str());
    }
    WriteZoneOffsets();
    WriteDate("DTSTART", start_);
    WriteDate("DTEND", end_);
    WriteAttendees();

    if (gEmbedCalAttach) {
        gBase64LfOnly = 1;
        for (int I = 0; I < record_.nparts; ++I) {
            const mdat_part* part = record_.PartList[I];
            if (!part || part->PartType != PART_FILE) continue;
            char path[1200];
            snprintf(path, sizeof path, PART_FILE_FORMAT, WorkDir_ ? WorkDir_ : "", record_.Gen, I);
            WriteCalAttachment(path, part);
        }
        gBase64LfOnly = 0;
    }
    WriteOrganizer();

    if (gCalNotesBuf) {
        com_ReadNotes(&record_, gCalNotesBuf, CAL_NOTES_BUF_MIN, WorkDir_);
        WriteTextProperty("DESCRIPTION", Converted(gCalNotesBuf).c_str());
    }

    const std::string rule = Rule();
    if (!rule.empty()) fprintf(out_, "RRULE:%s\n", rule.c_str());
    for (int I = 0; I < record_.breakouts; ++I) {
        const mdat_breakout* breakout = record_.BreakoutList[I];
        if (breakout && breakout->BoType == BO_DELETED)
            fprintf(out_, "%s\n", OccurrenceText("EXDATE", breakout->BoOrig).c_str());
    }
    fputs("SEQUENCE:0\n", out_);
    if (record_.Reminder) WriteAlarm(Converted(title));
    fputs("END:VEVENT\n", out_);

    for (int I = 0; I < record_.breakouts; ++I) {
        const mdat_breakout* breakout = record_.BreakoutList[I];
        if (breakout && breakout->BoType == BO_CHANGED) WriteOccurrence(I, *breakout);
    }
    if (gVCalWrapper) fputs("END:VCALENDAR\n\n", out_);
}

}  // namespace

int WriteVCalEvent(mdat* record, const char* WorkDir, int attendeeIndex) {
    if (!record || !gVCalFile) return 0;
    const RecordZoneKnown zone(*record);
    EventWriter(*record, WorkDir, attendeeIndex).Write();
    return 0;
}
