// WriteVCalEvent: a calendar record as an iCalendar VEVENT, followed by one
// VEVENT per changed occurrence.
//
// The writer works on copies of the fields it adjusts (title, start, end,
// occurrence texts) and puts ItemHash back after taking the UID from it, so
// the record is left as it was.
#include "codec_options.h"
#include "system_time.h"
#include "vcal_writer.h"

#include "item_hash.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t kVTimeZoneCap = 8192;
constexpr size_t kTzidCap = 128;
constexpr size_t kRuleCap = 512;
constexpr size_t kAttendeeLineCap = 1024;

std::string MinuteText(const FILETIME& Date) {
    const SYSTEMTIME T = FileTimeToSystemTime(Date);
    char Text[48];
    snprintf(Text, sizeof Text, "%d%02d%02dT%02d%02d", T.wYear, T.wMonth, T.wDay, T.wHour, T.wMinute);
    return Text;
}

std::string UtcText(const FILETIME& Date) {
    const SYSTEMTIME T = FileTimeToSystemTime(Date);
    char Text[48];
    snprintf(Text, sizeof Text, "%d%02d%02dT%02d%02d%02dZ", T.wYear, T.wMonth, T.wDay, T.wHour, T.wMinute,
             T.wSecond);
    return Text;
}

std::string DateText(const FILETIME& Date) {
    const SYSTEMTIME T = FileTimeToSystemTime(Date);
    char Text[48];
    snprintf(Text, sizeof Text, "%d%02d%02d", T.wYear, T.wMonth, T.wDay);
    return Text;
}

// A parameter value in quotes, without the quotes and control characters
// that would end it early.
std::string ParamText(const char* Text) {
    std::string Out = "\"";
    for (const char* P = Text; *P; ++P)
        if (*P != '"' && static_cast<unsigned char>(*P) >= 0x20) Out += *P;
    return Out + "\"";
}

// An address after "mailto:": no control characters, blanks or quotes.
std::string AddressText(const char* Text) {
    std::string Out;
    for (const char* P = Text; *P; ++P)
        if (*P != '"' && static_cast<unsigned char>(*P) > 0x20) Out += *P;
    return Out;
}

const char* RoleOf(int RecipType) {
    switch (RecipType) {
        case RECIP_TO: return "REQ-PARTICIPANT";
        case RECIP_CC: return "OPT-PARTICIPANT";
        default: return "NON-PARTICIPANT";  // for-information attendees
    }
}

const char* PartStatOf(int RecipStatus) {
    switch (RecipStatus) {
        case RESP_ACCEPTED: return "ACCEPTED";
        case RESP_DECLINED: return "DECLINED";
        case RESP_TENTATIVE: return "TENTATIVE";
        default: return "NEEDS-ACTION";
    }
}

class EventWriter {
public:
    EventWriter(mdat& Record, const char* WorkDir, int AttendeeIndex)
        : Record_(Record), WorkDir_(WorkDir), AttendeeIndex_(AttendeeIndex), Out_(gVCalFile) {}

    void Write();

private:
    std::string Converted(const char* Text) const;
    void PrepareZone();
    FILETIME InEventZone(FILETIME Date) const;
    FILETIME ShownStart() const;
    std::string TakeUid();
    void WriteTextProperty(const char* Name, const char* Value) const;
    void WriteDate(const char* Name, FILETIME Date) const;
    void WriteAttendees() const;
    void WriteOrganizer() const;
    void WriteAlarm(const std::string& Title) const;
    void WriteOccurrence(int Index, const mdat_breakout& Breakout) const;
    void WriteAttendeeFile(const char* Path) const;

    mdat& Record_;
    const char* WorkDir_;
    int AttendeeIndex_;
    FILE* Out_;
    std::string Uid_;
    std::string Tzid_;
    FILETIME Start_{}, End_{};
    bool AllDay_ = false;
    int Bias_ = 0, DaylightBias_ = 0;
};

std::string EventWriter::Converted(const char* Text) const {
    std::string Out(2 * strlen(Text) + 16, '\0');
    CopyUtf8Text(Text, Record_.CodePage, Out.data(), Out.size());
    Out.resize(strlen(Out.c_str()));
    return Out;
}

// With a VCALENDAR around the event, the zone's VTIMEZONE goes first and the
// event's times are written in that zone.
void EventWriter::PrepareZone() {
    fputs("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Velmora Migrator\n", Out_);
    if (!Record_.TimeZoneName[0]) return;
    std::string Block(kVTimeZoneCap, '\0');
    char Tzid[kTzidCap] = "";
    if (!com_GetVTimeZone(Record_.TimeZoneName, Block.data(), Block.size(), Tzid, sizeof Tzid)) return;
    fputs(Block.c_str(), Out_);
    Tzid_ = Tzid;
    int StandardBias = 0;
    com_GetTZInfo(Record_.TimeZoneName, &Bias_, &DaylightBias_, &StandardBias, nullptr);
}

// A UTC date as the event shows it: in the event's zone when it has a TZID,
// else in local time.
FILETIME EventWriter::InEventZone(FILETIME Date) const {
    if (Tzid_.empty()) return *ToLocalFileTime(&Date);
    int DaylightOffset = 0, Known = 0;
    const bool Daylight = com_TZDateIsDST(&Date, Record_.TimeZoneName, &DaylightOffset, &Known);
    com_OffsetFileTimeVal(&Date, -Bias_ - (Daylight ? DaylightBias_ : 0));
    return Date;
}

// The start as the alarm and DCREATED texts show it.
FILETIME EventWriter::ShownStart() const {
    return AllDay_ || !Tzid_.empty() ? InEventZone(Start_) : Start_;
}

std::string EventWriter::TakeUid() {
    unsigned char Saved[sizeof Record_.ItemHash];
    memcpy(Saved, Record_.ItemHash, sizeof Saved);
    com_MsgIsDuplicate(&Record_, WorkDir_, DUP_HASH_ONLY, "");
    std::string Uid = ItemHashText(Record_);
    memcpy(Record_.ItemHash, Saved, sizeof Saved);
    return Uid;
}

// An empty value leaves the property out: readers refuse a property without
// a value.
void EventWriter::WriteTextProperty(const char* Name, const char* Value) const {
    if (!Value[0]) return;
    fprintf(Out_, "%s:", Name);
    WriteFoldedText(static_cast<int>(strlen(Name)) + 1, Value);
}

// Dates of the main event: a DATE for all-day events, the zone's local time
// with a TZID, else UTC or (without gUtcTimes) floating local time.
void EventWriter::WriteDate(const char* Name, FILETIME Date) const {
    if (AllDay_) {
        fprintf(Out_, "%s;VALUE=DATE:%s\n", Name, DateText(InEventZone(Date)).c_str());
    } else if (!Tzid_.empty()) {
        fprintf(Out_, "%s;TZID=\"%s\":%s00\n", Name, Tzid_.c_str(), MinuteText(InEventZone(Date)).c_str());
    } else if (gUtcTimes) {
        fprintf(Out_, "%s:%s00Z\n", Name, MinuteText(Date).c_str());
    } else {
        fprintf(Out_, "%s:%s00\n", Name, MinuteText(*ToLocalFileTime(&Date)).c_str());
    }
}

void EventWriter::WriteAttendees() const {
    const char* Rsvp = Record_.ResponseRequested ? "TRUE" : "FALSE";
    for (int I = 0; I < Record_.nrecip; ++I) {
        const mdat_recip* Recip = Record_.RecipList[I];
        if (!Recip || (AttendeeIndex_ != -1 && AttendeeIndex_ != I) || Recip->RecipType == RECIP_ORGANIZER)
            continue;
        fprintf(Out_, "ATTENDEE;CN=%s;ROLE=%s;PARTSTAT=%s;RSVP=%s:mailto:%s\n",
                ParamText(Converted(Recip->RecipName).c_str()).c_str(), RoleOf(Recip->RecipType),
                PartStatOf(Recip->RecipStatus), Rsvp, AddressText(Recip->RecipEmail).c_str());
    }
}

void EventWriter::WriteOrganizer() const {
    const char* Organizer = strchr(Record_.OrganizerEmail, '@') ? Record_.OrganizerEmail : Record_.Organizer;
    if (!Organizer[0]) return;
    if (strchr(Organizer, '@')) {
        fprintf(Out_, "ORGANIZER:mailto:%s\n", AddressText(Organizer).c_str());
    } else {
        WriteTextProperty("ORGANIZER", Organizer);
    }
}

void EventWriter::WriteAlarm(const std::string& Title) const {
    char When[64];
    const FILETIME Start = ShownStart();
    com_FileTimeToText(&Start, When, sizeof When);
    const std::string Location = Converted(Record_.Location[0] ? Record_.Location : "My Location");
    const std::string Text = Title + " at " + When + ", Location: " + Location;
    fprintf(Out_, "BEGIN:VALARM\nTRIGGER:-PT%dM\nACTION:DISPLAY\n", Record_.Reminder_Period);
    WriteTextProperty("DESCRIPTION", Text.c_str());
    fputs("END:VALARM\n", Out_);
}

void EventWriter::WriteAttendeeFile(const char* Path) const {
    FILE* In = fopen(Path, "rb");
    if (!In) return;
    const char* Rsvp = Record_.ResponseRequested ? "TRUE" : "FALSE";
    char Line[kAttendeeLineCap];
    while (fgets(Line, sizeof Line, In)) {
        Line[strcspn(Line, "\r\n")] = '\0';
        char *Name, *Address;
        int Status;
        if (SplitAttendee(Line, &Name, &Address, &Status) < 2 || !Address[0]) continue;
        fprintf(Out_, "ATTENDEE;CN=%s;ROLE=%s;RSVP=%s:mailto:%s\n", ParamText(Converted(Name).c_str()).c_str(),
                Status ? "REQ-PARTICIPANT" : "OPT-PARTICIPANT", Rsvp, AddressText(Address).c_str());
    }
    fclose(In);
}

void EventWriter::WriteOccurrence(int Index, const mdat_breakout& Breakout) const {
    fprintf(Out_, "BEGIN:VEVENT\nUID:%s\n", Uid_.c_str());
    char Title[sizeof Record_.ApptTitle];
    com_strncpy(Title, Breakout.BoSubject[0] ? Breakout.BoSubject : Record_.ApptTitle, 255);
    com_LineTerminate(Title);
    WriteTextProperty("LOCATION", Converted(Breakout.BoLocation[0] ? Breakout.BoLocation : Record_.Location).c_str());
    WriteTextProperty("SUMMARY", Converted(Title).c_str());
    if (Breakout.BoNotesFile[0] && gCalNotesBuf) {
        ReadFileText(Breakout.BoNotesFile, gCalNotesBuf, CAL_NOTES_BUF_MIN);
        WriteTextProperty("DESCRIPTION", Converted(gCalNotesBuf).c_str());
    }
    WriteOrganizer();
    if (Breakout.BoAttendeeFile[0])
        WriteAttendeeFile(Breakout.BoAttendeeFile);
    else
        WriteAttendees();
    if (AllDay_) {
        fprintf(Out_, "RECURRENCE-ID;VALUE=DATE:%s\n", DateText(InEventZone(Breakout.BoOrig)).c_str());
    } else {
        fprintf(Out_, "RECURRENCE-ID:%s\n", UtcText(Breakout.BoOrig).c_str());
    }
    fprintf(Out_, "DTSTART:%s\nDTEND:%s\nSEQUENCE:%d\nEND:VEVENT\n", UtcText(Breakout.BoStart).c_str(),
            UtcText(Breakout.BoEnd).c_str(), Index + 1);
}

void EventWriter::Write() {
    char Title[sizeof Record_.ApptTitle];
    com_strncpy(Title, Record_.ApptTitle, sizeof Title - 1);
    com_LineTerminate(Title);
    Start_ = Record_.StartDate;
    End_ = Record_.EndDate;
    if (com_FTDifference(&Start_, &End_) < 0) End_ = Start_;
    AllDay_ = Record_.ApptType == APPT_ANNIVERSARY || Record_.ApptType == APPT_ALLDAY || Record_.AllDay;

    if (gVCalWrapper) PrepareZone();
    Uid_ = TakeUid();
    fprintf(Out_, "BEGIN:VEVENT\nUID:%s\n", Uid_.c_str());
    if (Record_.Importance == IMPORTANCE_HIGH) fputs("PRIORITY:1\n", Out_);
    if (Record_.Importance == IMPORTANCE_LOW) fputs("PRIORITY:9\n", Out_);
    WriteTextProperty("LOCATION", Record_.Location);
    WriteTextProperty("SUMMARY", Title);
    if (Record_.Private) fputs("CLASS:PRIVATE\n", Out_);

    if (gOracleExtras) {
        fprintf(Out_, "TRANSP:1\nSTATUS:CONFIRMED\nSEQUENCE:0\nDCREATED:%s00Z\nX-ORACLE-CLASS:NORMAL\n",
                MinuteText(ShownStart()).c_str());
    }
    WriteDate("DTSTART", Start_);
    WriteDate("DTEND", End_);
    WriteAttendees();

    if (gEmbedCalAttach) {
        gBase64LfOnly = 1;
        for (int I = 0; I < Record_.nparts; ++I) {
            const mdat_part* Part = Record_.PartList[I];
            if (!Part || Part->PartType != PART_FILE) continue;
            char Path[1200];
            snprintf(Path, sizeof Path, PART_FILE_FORMAT, WorkDir_ ? WorkDir_ : "", Record_.Gen, I);
            WriteCalAttachment(Path, Part);
        }
        gBase64LfOnly = 0;
    }
    WriteOrganizer();

    if (gCalNotesBuf) {
        com_ReadNotes(&Record_, gCalNotesBuf, CAL_NOTES_BUF_MIN, WorkDir_);
        WriteTextProperty("DESCRIPTION", Converted(gCalNotesBuf).c_str());
    }

    char Rule[kRuleCap] = "";
    if (com_Genrrule(&Record_, Rule, sizeof Rule) > 0) fprintf(Out_, "RRULE:%s\n", Rule);
    for (int I = 0; I < Record_.breakouts; ++I) {
        const mdat_breakout* Breakout = Record_.BreakoutList[I];
        if (!Breakout || Breakout->BoType != BO_DELETED) continue;
        if (AllDay_)
            fprintf(Out_, "EXDATE;VALUE=DATE:%s\n", DateText(InEventZone(Breakout->BoOrig)).c_str());
        else
            fprintf(Out_, "EXDATE:%s\n", UtcText(Breakout->BoOrig).c_str());
    }
    fputs("SEQUENCE:0\n", Out_);
    if (Record_.Reminder) WriteAlarm(Converted(Title));
    fputs("END:VEVENT\n", Out_);

    for (int I = 0; I < Record_.breakouts; ++I) {
        const mdat_breakout* Breakout = Record_.BreakoutList[I];
        if (Breakout && Breakout->BoType == BO_CHANGED) WriteOccurrence(I, *Breakout);
    }
    if (gVCalWrapper) fputs("END:VCALENDAR\n\n", Out_);
}

}  // namespace

int WriteVCalEvent(mdat* Record, const char* WorkDir, int AttendeeIndex) {
    if (!Record || !gVCalFile) return 0;
    EventWriter(*Record, WorkDir, AttendeeIndex).Write();
    return 0;
}
