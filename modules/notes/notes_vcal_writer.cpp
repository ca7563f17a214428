#include "notes_vcal_writer.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codec_options.h"
#include "notes_cal_dates.h"
#include "notes_entry_items.h"
#include "notes_log.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "system_time.h"
#include "vcal_writer.h"
#include "velcore.h"
#include "velcore_intl.h"
#include "whole_days.h"

namespace {

constexpr size_t kTextLimit = 256;
constexpr size_t kVcalDescriptionLimit = 32768;
constexpr size_t kVTimeZoneCap = 8192;
constexpr size_t kTzidCap = 128;
constexpr size_t kRuleCap = 512;

void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(gVCalFile, format, args);
    va_end(args);
    std::fputc('\n', gVCalFile);
}

std::string MinuteText(const FILETIME& date) {
    const SYSTEMTIME t = FileTimeToSystemTime(date);
    char text[48];
    std::snprintf(text, sizeof text, "%d%02d%02dT%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return text;
}

// One DTSTART, DTEND or RECURRENCE-ID line: a date, a time in the zone of
// the TZID (the date given in that zone's wall time) or a UTC time. A
// yearly date-only series keeps its own first date: moved to this year with
// its count it would lose its past and run on past its end.
// The date a date-only line shows: in the TZID's wall time, else local.
SYSTEMTIME ShownDate(FILETIME date, const char* tzid) {
    if (!*tzid) ToLocalFileTime(&date);
    return FileTimeToSystemTime(date);
}

void WriteDateLine(const char* name, FILETIME date, bool dateOnly, const char* tzid) {
    if (dateOnly) {
        const SYSTEMTIME t = ShownDate(date, tzid);
        Line("%s;VALUE=DATE:%d%02d%02d", name, t.wYear, t.wMonth, t.wDay);
    } else if (*tzid) {
        Line("%s;TZID=\"%s\":%s00", name, tzid, MinuteText(date).c_str());
    } else {
        Line("%s:%s00Z", name, MinuteText(date).c_str());
    }
}

const char* PartStatOf(int status) {
    switch (status) {
        case RESP_ACCEPTED: return "ACCEPTED";
        case RESP_DECLINED: return "DECLINED";
        case RESP_TENTATIVE: return "TENTATIVE";
        default: return "NEEDS-ACTION";
    }
}

// The attendee lines; answers how many were written and whether the last
// one written was tentative.
int WriteVcalAttendees(mdat* r, bool* tentative) {
    const char* rsvp = r->ResponseRequested ? "TRUE" : "FALSE";
    const char* role = "";
    int written = 0;
    for (int i = 0; i < r->nrecip && i < MAX_RECIPS; ++i) {
        mdat_recip* recip = r->RecipList[i];
        if (!recip || recip->RecipType == RECIP_ORGANIZER) continue;
        if (recip->RecipType == RECIP_TO) role = "REQ-PARTICIPANT";
        else if (recip->RecipType == RECIP_CC) role = "OPT-PARTICIPANT";
        const std::string address = LowerCase(recip->RecipEmail);
        com_strncpy(recip->RecipEmail, address.c_str(), sizeof recip->RecipEmail - 1);
        char name[kTextLimit + 1];
        ConvertCalText(recip->RecipName, kTextLimit, name);
        // An attendee before any of known role has none to take over.
        std::string roleParam = *role ? std::string(";ROLE=") + role : "";
        Line("ATTENDEE;CN=%s%s;PARTSTAT=%s;RSVP=%s:mailto:%s", QuoteCalParam(name).c_str(), roleParam.c_str(),
             PartStatOf(recip->RecipStatus), rsvp, address.c_str());
        *tentative = recip->RecipStatus == RESP_TENTATIVE;
        ++written;
    }
    return written;
}

void WriteOrganizer(mdat* r) {
    NOTES_DEBUG("debug: Organizer=%s, email=%s, SenderEmail=%s, gUserId=%s", r->Organizer, r->OrganizerEmail,
                r->SenderEmail, gSession.logonUser.c_str());
    ConvertText(r->Organizer, kTextLimit);
    std::string address = *r->OrganizerEmail ? LowerCase(r->OrganizerEmail) : std::string(r->Organizer);
    if (gNotes.qor2 && strcasecmp(r->SenderEmail, r->OrganizerEmail) == 0) address = gSession.logonUser;
    if (address.empty() || !gNotes.vcsOrganizer) return;
    Line("ORGANIZER;ROLE=CHAIR:mailto:%s", address.c_str());
    com_strncpy(r->OnBehalfOf, address.c_str(), sizeof r->OnBehalfOf - 1);
}

std::string UidOf(mdat* r, const char* workDir) {
    com_MsgIsDuplicate(r, workDir, DUP_HASH_ONLY, "");
    if (const std::string source = SourceCalendarUid(*r); !source.empty()) return source;
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", r->ItemHash[i]);
    return hex;
}

void WriteAlarm(const mdat* r, const char* title, const char* location) {
    if (!r->Reminder) return;
    char start[64] = "";
    com_FileTimeToText(&r->StartDate, start, sizeof start);
    char text[3 * kTextLimit + 128];
    std::snprintf(text, sizeof text, "%s at %s, Location: %s", title, start, location);
    Line("BEGIN:VALARM");
    // The lead counts minutes before the start: a negative one is an alarm
    // after it.
    const int lead = r->Reminder_Period;
    Line("TRIGGER:%sPT%dM", lead < 0 ? "" : "-", lead < 0 ? -lead : lead);
    Line("ACTION:DISPLAY");
    Line("DESCRIPTION:%s", EscapeCalText(text).c_str());
    Line("END:VALARM");
}

// The zone the entry's times are written in: its TZID (empty: UTC) and the
// zone's name.
struct CalZone {
    std::string tzid;
    std::string name;

    // A UTC date as the zone's wall time of that date's year; unchanged
    // without a TZID.
    FILETIME WallTime(FILETIME date) const {
        FILETIME wall{};
        if (tzid.empty() || !com_TZFileTimeToLocalFileTime(&date, name.c_str(), &wall)) return date;
        return wall;
    }
};

// The VTIMEZONE of the record's zone over the entry's dates (each year's
// rule where the zone changed its rules), and start and end in its wall
// time when it names one.
CalZone WriteZone(mdat* r) {
    CalZone zone;
    if (!*r->TimeZoneName) return zone;
    char block[kVTimeZoneCap] = "", tzid[kTzidCap] = "";
    FILETIME from{}, until{};
    com_ZoneSpanOf(r, &from, &until);
    com_GetVTimeZoneSpan(r->TimeZoneName, &from, &until, block, sizeof block, tzid, sizeof tzid);
    std::fputs(block, gVCalFile);
    if (!*tzid) return zone;
    zone.tzid = tzid;
    zone.name = r->TimeZoneName;
    r->StartDate = zone.WallTime(r->StartDate);
    r->EndDate = zone.WallTime(r->EndDate);
    return zone;
}

// The deleted occurrences: a UTC time each, or the date of a date-only
// entry (a reader matches an EXDATE only with its start's value type).
void WriteExceptions(const mdat* r, bool dateOnly, const CalZone& zone) {
    for (int i = 0; i < r->breakouts && i < MAX_BREAKOUTS; ++i) {
        const mdat_breakout* b = r->BreakoutList[i];
        if (!b || b->BoType != BO_DELETED) continue;
        if (dateOnly) {
            WriteDateLine("EXDATE", zone.WallTime(b->BoOrig), true, zone.tzid.c_str());
            continue;
        }
        const SYSTEMTIME t = FileTimeToSystemTime(b->BoOrig);
        Line("EXDATE:%d%02d%02dT%02d%02d%02dZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    }
}

// One VEVENT per changed occurrence, named by its original start: its own
// start, end, title and location.
void WriteChangedOccurrences(const mdat* r, const std::string& uid, const char* title, const char* location,
                             bool dateOnly, const CalZone& zone) {
    for (int i = 0; i < r->breakouts && i < MAX_BREAKOUTS; ++i) {
        const mdat_breakout* b = r->BreakoutList[i];
        if (!b || b->BoType != BO_CHANGED || com_DateIsNull(&b->BoStart)) continue;
        char subject[kTextLimit + 1], place[kTextLimit + 1];
        ConvertCalText(b->BoSubject, kTextLimit, subject);
        ConvertCalText(b->BoLocation, kTextLimit, place);
        subject[std::strcspn(subject, "\r\n")] = '\0';
        const FILETIME end = com_FTDifference(&b->BoStart, &b->BoEnd) < 0 ? b->BoStart : b->BoEnd;
        Line("BEGIN:VEVENT");
        Line("UID:%s", uid.c_str());
        WriteDateLine("RECURRENCE-ID", zone.WallTime(b->BoOrig), dateOnly, zone.tzid.c_str());
        Line("LOCATION:%s", EscapeCalText(*place ? place : location).c_str());
        Line("SUMMARY:%s", EscapeCalText(*subject ? subject : title).c_str());
        // An occurrence of a whole-day series moved to a time of day is timed.
        const bool ownDateOnly = dateOnly && IsWholeDayOccurrence(*b);
        WriteDateLine("DTSTART", zone.WallTime(b->BoStart), ownDateOnly, zone.tzid.c_str());
        WriteDateLine("DTEND", zone.WallTime(end), ownDateOnly, zone.tzid.c_str());
        Line("SEQUENCE:0");
        Line("END:VEVENT");
    }
}

}  // namespace

std::string SourceCalendarUid(const mdat& Record) {
    if (!*Record.MessageId || std::strcmp(Record.MessageId, "No Message ID") == 0) return Record.UNID;
    std::string uid;
    for (const char* p = Record.MessageId; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x20) uid += *p;
    return uid.empty() ? Record.UNID : uid;
}

void ConvertCalText(const char* Text, size_t Limit, char* Out) {
    // The whole text is converted, so that the limit never cuts a character
    // the conversion would then refuse.
    std::string copy = Text;
    copy.resize(std::max(copy.size(), Limit) + 1, '\0');
    ConvertText(copy.data(), Limit);
    com_strncpy(Out, copy.c_str(), Limit);
}

std::string EscapeCalText(const char* Text) {
    std::string out;
    for (const char* p = Text; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            if (p[0] == '\r' && p[1] == '\n') ++p;
            out += "\\n";
        } else if (*p == '\\' || *p == ';' || *p == ',') {
            out += '\\';
            out += *p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string QuoteCalParam(const char* Text) {
    std::string out = "\"";
    for (const char* p = Text; *p; ++p) {
        if (*p == '"') continue;
        out += *p == '\r' || *p == '\n' ? ' ' : *p;
    }
    return out + "\"";
}

int WriteNotesVCal(mdat* Record, const char* WorkDir) {
    mdat* r = Record;
    r->ApptTitle[std::strcspn(r->ApptTitle, "\r\n")] = '\0';
    if (com_FTDifference(&r->EndDate, &r->StartDate) > 0) r->EndDate = r->StartDate;
    char title[kTextLimit + 1], location[kTextLimit + 1];
    ConvertCalText(r->ApptTitle, kTextLimit, title);
    ConvertCalText(r->Location, kTextLimit, location);

    Line("BEGIN:VCALENDAR");
    if (gNotes.qor2 && r->NoticeType == NOTICE_REQUEST) Line("METHOD:REQUEST");
    Line("VERSION:2.0");
    Line("PRODID:-//Velmora Migrator");
    const CalZone zone = WriteZone(r);
    const char* tzid = zone.tzid.c_str();
    const std::string uid = UidOf(r, WorkDir);
    Line("BEGIN:VEVENT");
    Line("UID:%s", uid.c_str());
    if (r->Importance == IMPORTANCE_HIGH) Line("PRIORITY:1");
    if (r->Importance == IMPORTANCE_LOW) Line("PRIORITY:9");
    Line("LOCATION:%s", EscapeCalText(location).c_str());
    Line("SUMMARY:%s", EscapeCalText(title).c_str());
    if (r->Private) Line("CLASS:PRIVATE");
    const bool dateOnly = r->ApptType == APPT_ANNIVERSARY || r->ApptType == APPT_ALLDAY || r->AllDay;
    WriteDateLine("DTSTART", r->StartDate, dateOnly, tzid);
    WriteDateLine("DTEND", r->EndDate, dateOnly, tzid);

    bool tentative = false;
    const int attendees = WriteVcalAttendees(r, &tentative);
    if (attendees == 1 && tentative) Line("TRANSP:TRANSPARENT");
    if (attendees > 0 || r->NoticeType == NOTICE_REQUEST) WriteOrganizer(r);
    const char* noCounter = r->AllowCounter == 0 ? "TRUE" : "FALSE";
    Line("X-LOTUS-PREVENTCOUNTER:%s", noCounter);
    Line("X-MICROSOFT-DISALLOW-COUNTER:%s", noCounter);

    std::vector<char> description(kVcalDescriptionLimit + 1);
    const std::string notesText = ReadEntryNotes(r, WorkDir);
    ConvertCalText(notesText.c_str(), kVcalDescriptionLimit, description.data());
    std::fputs("DESCRIPTION:", gVCalFile);
    WriteFoldedText(12, description.data());

    char rule[kRuleCap] = "";
    if (com_Genrrule(r, rule, sizeof rule) > 0) Line("RRULE:%s", rule);
    WriteExceptions(r, dateOnly, zone);
    Line("SEQUENCE:0");
    WriteAlarm(r, title, location);
    Line("END:VEVENT");
    WriteChangedOccurrences(r, uid, title, location, dateOnly, zone);
    r->breakouts = 0;
    Line("END:VCALENDAR");
    Line("%s", "");
    return 0;
}
