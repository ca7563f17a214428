#include "notes_cal_writer.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "notes/notes_api.h"
#include "notes_cal_answers.h"
#include "notes_cal_dates.h"
#include "notes/notes_item_values.h"
#include "notes_entry_items.h"
#include "notes_entry_keys.h"
#include "notes_entry_parts.h"
#include "notes_html_import.h"
#include "notes_item_writes.h"
#include "notes_log.h"
#include "notes_save.h"
#include "notes_mail_writer.h"
#include "notes_names_time.h"
#include "notes_recur_dates.h"
#include "notes_recur_writer.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "notes_vcal_writer.h"
#include "notes_written_items.h"
#include "system_time.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace {

constexpr size_t kCalendarBodyCap = 16384;
constexpr size_t kTextListCap = 2047;
constexpr int kLongEntryHours = 25;
// The zone of the time values the writer stores: they are UTC.
constexpr char kUtcZoneText[] = "Z=0$DO=0$ZX=103$ZN=UTC";

// The standard items every calendar note carries, in their order; a null
// text is the number 1.
struct FixedItem {
    const char* name;
    const char* text;
};
constexpr FixedItem kFixedItems[] = {
    {"Sign", ""}, {"Resources", ""}, {"OrgTable", "C0"}, {"ConferenceCallInfo", ""}, {"EnterBlindCopyTo", ""},
    {"EnterCopyTo", ""}, {"EnterSendTo", ""}, {"IsBroadcast", "0"}, {"PreventCounter", ""}, {"PreventDelegate", ""},
    {"Principal", ""}, {"ReturnReceipt", ""}, {"RoomToReserve", ""}, {"WebDateTimeInit", "1"}, {"$altPrincipal", ""},
    {"$csVersion", "2"}, {"$ExpandGroups", "3"}, {"$LangChair", ""}, {"$CSWISL", ""}, {"$HFFlags", "1"},
    {"Broadcast", ""}, {"$SMTPKeepNotesItems", "1"}, {"$TableSwitcher", "Description"}, {"UpdateSeq", nullptr},
    {"MailOptions", "0"}, {"Logo", ""}, {"Presenters", ""}, {"SaveOptions", ""}, {"tmpAction", ""},
    {"AudioVideoFlags", ""}, {"Encrypt", ""}, {"OnlineMeeting", ""}, {"OnlinePlace", ""},
    {"OnlinePlaceToReserve", ""}, {"OrganizerInclude", ""}, {"SchedulerSwitcher", "1"}, {"SendAttachments", ""},
};

// The zone's local wall time of a UTC date.
FILETIME UtcToLocal(const FILETIME& utc) {
    FILETIME local = utc;
    com_OffsetFileTimeVal(&local, -gSession.bias);
    if (com_DateIsDST(&utc, nullptr)) com_OffsetFileTimeVal(&local, -gSession.daylightBias);
    return local;
}

std::string FileTimeText(const FILETIME& date) {
    char text[64] = "";
    com_FileTimeToText(&date, text, sizeof text);
    return text;
}

// The lead counts minutes before the start (negative after it, 0 at it);
// $AlarmOffset counts from the start.
void WriteAlarmItems(const mdat* r, notes::NOTEHANDLE note) {
    if (!r->Reminder) return;
    SetNumberItem(note, "$AlarmOffset", -r->Reminder_Period);
    SetNumberItem(note, "$Alarm", 1);
    SetTextItem(note, "$AlarmUnit", "M");
    SetTextItem(note, "$AlarmDescription", r->ApptTitle);
    SetTextItem(note, "$AlarmMemoOptions", "");
    SetTextItem(note, "Alarms", "1");
}

// All-day entries run from 04:00 UTC of their day (an hour earlier in
// daylight time) for 961 minutes.
void MoveAllDayTimes(mdat* r) {
    int offset = 60, known = 0;
    const bool daylight = com_TZDateIsDST(&r->StartDate, r->TimeZoneName, &offset, &known) != 0;
    com_OffsetFileTimeVal(&r->StartDate, 240);
    if (daylight) com_OffsetFileTimeVal(&r->StartDate, -offset);
    r->EndDate = r->StartDate;
    com_OffsetFileTimeVal(&r->EndDate, 961);
}

void WriteCategories(const mdat* r, notes::NOTEHANDLE note) {
    NOTES_DEBUG("debug: Categories=%s", r->Categories);
    // A list is appended to: the one a note may already hold goes first.
    if (std::strchr(r->Categories, ';')) DeleteItem(note, "Categories");
    WriteCategoryItem(note, r->Categories);
}

const char* ImportanceText(const mdat* r) {
    if (r->Priority == 2 || r->Importance == 2) return "1";
    if (r->Priority == 0 || r->Importance == 0) return "3";
    return "2";
}

// The chair: the organizer as the record names it, else its organizer
// recipient, else the user.
std::string ChairText(const mdat* r) {
    std::string chair = gSession.notesUser;
    if (*r->Organizer) chair = r->Organizer;
    if (com_FindNoCase(r->OrganizerEmail, "CN=", 0)) {
        chair = r->OrganizerEmail;
    } else {
        for (int i = 0; i < r->nrecip && i < MAX_RECIPS; ++i) {
            const mdat_recip* recip = r->RecipList[i];
            if (!recip || recip->RecipType != RECIP_ORGANIZER) continue;
            chair = std::strchr(recip->RecipEmail, '@') ? recip->RecipEmail : recip->RecipName;
        }
    }
    if (gNotes.qor2)
        chair = strcasecmp(r->SenderEmail, r->OrganizerEmail) == 0 ? gSession.logonUser : r->OrganizerEmail;
    return chair;
}

void WriteChair(const mdat* r, notes::NOTEHANDLE note, const std::string& chair) {
    if (gNotes.qor2) {
        if (r->nrecip > 0 && strcasecmp(r->SenderEmail, r->OrganizerEmail) != 0 &&
            (r->NoticeType == 1 || r->NoticeType == 3))
            SetTextItem(note, "NoticeType", r->NoticeType == 1 ? "A" : "P");
        SetTextItem(note, "StartTimeZone", kUtcZoneText);
        SetTextItem(note, "EndTimeZone", kUtcZoneText);
    }
    NOTES_DEBUG("debug: setting Notes Chair to %s", chair.c_str());
    for (const char* item : {"AltChair", "Chair", "From", "INetFrom"}) SetTextItem(note, item, chair);
    FILETIME created = r->CreateDate;
    if (com_DateIsNull(&created)) created = NotesNowFileTime();
    const SYSTEMTIME parts = FileTimeToSystemTime(created);
    const notes::TIMEDATE value =
        NotesTimeFromText(NOTES_TIME_DATETIME, nullptr, parts.wMonth, parts.wYear, parts.wDay, parts.wHour, parts.wMinute);
    SetTimeItem(note, strcasecmp(chair.c_str(), gSession.logonUser.c_str()) == 0 ? "PostedDate" : "DeliveredDate", value);
    if (r->ApptType == APPT_ALLDAY || r->AllDay || r->ApptType == APPT_MEETING) {
        SetTextItem(note, "Principal", chair);
        SetTextItem(note, "$altPrincipal", chair);
        SetTextItem(note, "$IconSwitcher", r->ApptType == APPT_MEETING ? "Meeting" : "AllDayEvent");
    }
    if (r->ApptType == APPT_MEETING) {
        SetTextList(note, "$CSWISL", "$S:1^$L:1^$B:1^$R:1^$E:1^$W:1^$O:1^$M:1");
        SetTextList(note, "$WatchedItems", "$S^$L^$B^$R^$E^$W^$O^$M");
    }
}

// The lines before the description, each ended by a zero byte.
std::string BodyLines(const mdat* r) {
    std::string lines;
    auto line = [&](const std::string& text) { lines += text + '\0'; };
    if (gNotes.d40 && *r->Location) {
        line(std::string("Location: ") + r->Location);
        line("");
    }
    if (gNotes.d225 && r->nrecip > 0) {
        line("Invitee status:");
        for (int i = 0; i < r->nrecip && i < MAX_RECIPS; ++i) {
            const mdat_recip* recip = r->RecipList[i];
            if (!recip) continue;
            const char* status = recip->RecipStatus == RESP_ACCEPTED   ? "Accepted"
                                 : recip->RecipStatus == RESP_DECLINED ? "Declined"
                                                                       : "No response";
            line(std::string("   ") + recip->RecipName + " (" + status + ")");
        }
        line("");
    }
    return lines;
}

// The text an attendee list holds for a recipient.
std::string AttendeeText(const mdat* r, int index) {
    const mdat_recip* recip = r->RecipList[index];
    std::string value = *recip->RecipEmail ? recip->RecipEmail : recip->RecipName;
    char translated[512] = "";
    if (com_TTLookup(value.c_str(), translated, sizeof translated)) {
        value = translated;
    } else if (gNotes.useAddr && *recip->RecipEmail) {
        FormatNotesAddress(r, index);
        value = AddressBuffer();
    }
    if (gNotes.qor2 && strcasecmp(value.c_str(), r->SenderEmail) == 0) value = gSession.logonUser;
    return value;
}

void WriteAttendeeItems(const mdat* r, notes::NOTEHANDLE note) {
    struct Pass {
        int type;
        const char* items[2];
    };
    static constexpr Pass kPasses[] = {{RECIP_TO, {"RequiredAttendees", "AltRequiredNames"}},
                                       {RECIP_CC, {"OptionalAttendees", nullptr}},
                                       {RECIP_BCC, {"FYIAttendees", nullptr}}};
    for (const Pass& pass : kPasses) {
        bool started = false;
        for (int i = 0; i < r->nrecip && i < MAX_RECIPS; ++i) {
            if (!r->RecipList[i] || r->RecipList[i]->RecipType != pass.type) continue;
            const std::string value = AttendeeText(r, i);
            for (const char* item : pass.items)
                if (item) AddListEntry(note, item, value, !started);
            started = true;
        }
    }
}

// An entry of a day or more: an all-day entry, with its dates after the
// subject and on the last line of the body (not under /QOR2).
void LongEntryTexts(mdat* r, std::string* suffix, std::string* rangeLine) {
    if (r->AllDay) r->ApptType = APPT_ALLDAY;
    if (com_FTDifference(&r->StartDate, &r->EndDate) < kMinutesPerDay) return;
    r->ApptType = APPT_ALLDAY;
    if (gNotes.qor2) return;
    const std::string start = FileTimeText(UtcToLocal(r->StartDate)), end = FileTimeText(UtcToLocal(r->EndDate));
    *rangeLine = "\r\n" + start + " - " + end + "\r\n";
    *suffix = " (" + start.substr(0, start.find(' ')) + " - " + end.substr(0, end.find(' ')) + ")";
}

void WriteTextBody(mdat* r, notes::NOTEHANDLE note, const char* workDir, const std::string& rangeLine) {
    std::string body = BodyLines(r);
    std::vector<char> description(kCalendarBodyCap, '\0');
    const int read = com_ReadNotes(r, description.data(), description.size(), workDir);
    const std::string text = std::string(description.data(), read > 0 ? static_cast<size_t>(read) : 0) + rangeLine;
    // Each line end (CR LF, CR or LF) becomes the zero byte that ends a line.
    size_t i = 0;
    for (; i < text.size() && body.size() < kCalendarBodyCap - 1; ++i) {
        const char c = text[i];
        if (c == '\n' && i > 0 && text[i - 1] == '\r') continue;
        body += c == '\r' || c == '\n' ? '\0' : c;
    }
    const bool cut = i < text.size() || body.size() > kCalendarBodyCap - 1 ||
                     (read > 0 && static_cast<size_t>(read) >= description.size() - 1);
    if (body.size() > kCalendarBodyCap - 1) body.resize(kCalendarBodyCap - 1);
    if (cut)
        com_Log("VL Warning: the description of calendar entry \"%s\" was cut to the %zu bytes a Notes entry's "
                "text holds",
                r->ApptTitle, body.size());
    if (notes::STATUS status = notes::NSFItemAppend(note, 0, "Body", 4, notes::TYPE_TEXT, body.data(),
                                                    static_cast<notes::DWORD>(body.size())))
        LogNotesError("NSFItemAppend Body", status);
}

void WriteTimes(mdat* r, notes::NOTEHANDLE note) {
    const notes::TIMEDATE start = NotesTimeFromParts(&r->StartDate, 0, 0, 0, 0, 0);
    const notes::TIMEDATE end = NotesTimeFromParts(&r->EndDate, 0, 0, 0, 0, 0);
    for (const char* item : {"StartDateTime", "StartDate", "StartTime"}) SetTimeItem(note, item, start);
    if (com_FTDifference(&r->StartDate, &r->EndDate) / 60 < kLongEntryHours) SetTimeItem(note, "CalendarDateTime", start);
    else SetCalendarDays(note, "CalendarDateTime", r->StartDate, r->EndDate);
    for (const char* item : {"EndDateTime", "EndDate", "EndTime"}) SetTimeItem(note, item, end);
    // The values are UTC; the zone items say so, as the readers take a
    // value without them for local time.
    if (!gNotes.qor2) {
        SetTextItem(note, "StartTimeZone", kUtcZoneText);
        SetTextItem(note, "EndTimeZone", kUtcZoneText);
    }
}

void WriteReservationItems(const mdat* r, notes::NOTEHANDLE note) {
    SetTextItem(note, "Form", "Reservation");
    SetTextItem(note, "AppointmentType", "3");
    SetTextItem(note, "Purpose", r->ApptTitle);
    SetTextItem(note, "TOPIC", r->ApptTitle);
    SetTextItem(note, "ResourceType", "2");
    for (const char* item : {"ResourceName", "Room", "$BusyName", "SendTo"}) SetTextItem(note, item, r->Location);
    std::string reserver = gSession.notesUser;
    if (*r->Organizer) reserver = r->Organizer;
    else if (r->nrecip > 0 && r->RecipList[0]) reserver = r->RecipList[0]->RecipName;
    for (const char* item : {"Chair", "AltChair", "$AltPrincipal", "From", "Author", "Principal", "ReservedBy",
                             "ReservedFor"})
        SetTextItem(note, item, reserver);
    SetTextItem(note, "DeliveryPriority", "N");
    SetTextItem(note, "DeliveryReport", "B");
    const FILETIME start = UtcToLocal(r->StartDate), end = UtcToLocal(r->EndDate);
    SetNumberItem(note, "Duration", com_FTDifference(&start, &end));
}

// Items of the response note of an attendee's answer.
void WriteResponseItems(mdat* r, notes::NOTEHANDLE copy, const mdat_recip* recip, const notes::TIMEDATE& start,
                        const std::string& unid) {
    static const char* const kDropped[] = {"CalendarDateTime", "Principal", "From", "Subject", "$Alarm",
                                           "$AlarmDescription", "$AlarmMemoOptions", "$AlarmOffset", "$AlarmUnit",
                                           "$BusyName", "Repeats", kItemKeyItem};
    for (const char* item : kDropped) DeleteItem(copy, item);
    const bool declined = recip->RecipStatus == RESP_DECLINED;
    const char* answer = recip->RecipStatus == RESP_ACCEPTED ? "Accepted: " : declined ? "Declined: " : "Tentative: ";
    SetNumberItem(copy, "_ViewIcon", declined ? 38 : 83);
    SetTimeItem(copy, "OriginalStartDate", start);
    SetTextItem(copy, "Subject", std::string(answer) + r->ApptTitle);
    SetTextItem(copy, "Topic", r->ApptTitle);
    for (const char* item : {"Principal", "TmpFromItem", "InviteeName", "From"}) SetTextItem(copy, item, recip->RecipEmail);
    SetTextItem(copy, "$RefOptions", "1");
    SetTextItem(copy, "RescheduleWhich", "1");
    SetTextItem(copy, "StorageRequiredNames", "1");
    SetTextItem(copy, "FORM", "Notice");
    SetTextItem(copy, "ApptUNID", unid);
    if (r->Recur_Type) SetTextItem(copy, "OrgRepeat", "1");
    SetTextItem(copy, "$CSFlags", r->Recur_Type ? "wm" : "w");
    SetTextList(copy, "$CSTrack", gSession.stamp.c_str());
    SetTextItem(copy, "NoticeType", recip->RecipStatus == RESP_ACCEPTED ? "A" : declined ? "R" : "P");
}

}  // namespace

bool AppendParentRef(notes::NOTEHANDLE Note, notes::NOTEHANDLE Parent, const char* Label) {
    notes::ORIGINATORID oid{};
    notes::NoteInfoGet(Parent, notes::NOTE_OID, &oid);
    unsigned char value[18] = {1, 0};
    std::memcpy(value + 2, &oid, 16);
    if (notes::STATUS status =
            notes::NSFItemAppend(Note, notes::ITEM_SUMMARY, "$REF", 4, notes::TYPE_NOTEREF_LIST, value, sizeof value)) {
        LogNotesError(Label, status);
        return false;
    }
    return true;
}

std::string MakeApptUNID(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note, bool SetId) {
    com_MsgIsDuplicate(Record, WorkDir, DUP_HASH_ONLY, "Calendar");
    std::string text;
    char hex[3];
    for (int i : {7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8}) {
        std::snprintf(hex, sizeof hex, "%02X", Record->ItemHash[i]);
        text += hex;
    }
    NOTES_DEBUG("debug: VL generated ApptUNID: %s", text.c_str());
    if (SetId) {
        com_Log("debug: setting UNID to %s", text.c_str());
        notes::ORIGINATORID oid{};
        std::memcpy(&oid.File, Record->ItemHash, 8);
        std::memcpy(&oid.Note, Record->ItemHash + 8, 8);
        oid.Sequence = 1;
        if (notes::STATUS status = notes::NoteInfoSet(Note, notes::NOTE_OID, &oid)) LogNotesError("set UNID", status);
    }
    return text;
}

void SetTimeList(notes::NOTEHANDLE Note, const char* Item, const notes::TIMEDATE* Dates, size_t Count) {
    if (Count > static_cast<size_t>(kMaxListedDates)) {
        com_Log("VL Warning: %s holds only the first %d of %zu dates", Item, kMaxListedDates, Count);
        Count = kMaxListedDates;
    }
    const std::string value = notes::MakeTimeList(std::vector<notes::TIMEDATE>(Dates, Dates + Count));
    if (notes::STATUS status = notes::NSFItemAppend(Note, notes::ITEM_SUMMARY, Item,
                                                    static_cast<notes::WORD>(std::strlen(Item)),
                                                    notes::TYPE_TIME_RANGE, value.data(),
                                                    static_cast<notes::DWORD>(value.size())))
        LogNotesError(Item, status);
}

void SetCalendarDays(notes::NOTEHANDLE Note, const char* Item, const FILETIME& Start, const FILETIME& End) {
    const int days = com_FTDifference(&Start, &End) / kMinutesPerDay + 1;
    if (days <= 1) {
        SetTimeItem(Note, Item, NotesTimeFromText(NOTES_TIME_DATETIME, &Start, 0, 0, 0, 0, 0));
        return;
    }
    const FILETIME local = UtcToLocal(Start);
    std::vector<notes::TIMEDATE> dates;
    // One past what a list holds, so that the cut is logged.
    for (int n = 0; n < days && n <= kMaxListedDates; ++n) {
        FILETIME day = local;
        com_OffsetFileTimeVal(&day, n * kMinutesPerDay);
        const SYSTEMTIME p = FileTimeToSystemTime(day);
        dates.push_back(NotesTimeFromText(NOTES_TIME_DATETIME, nullptr, p.wMonth, p.wYear, p.wDay, p.wHour, p.wMinute));
    }
    SetTimeList(Note, Item, dates.data(), dates.size());
}

bool SetTextList(notes::NOTEHANDLE Note, const char* Item, const char* Text) {
    const std::string text = std::string(Text).substr(0, kTextListCap);
    bool started = false;
    for (size_t from = 0; from <= text.size();) {
        size_t end = text.find('^', from);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(from, end - from);
        from = end + 1;
        if (entry.empty()) continue;
        AddListEntry(Note, Item, entry, !started);
        started = true;
    }
    return started;
}

int WriteStandardCal(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note, bool Save, bool SetId) {
    mdat* r = Record;
    NOTES_DEBUG("debug: at WriteStandardCal");
    if (notes::STATUS status = notes::NSFItemSetText(Note, "Form", "Appointment", 0xFFFF)) {
        LogNotesError("NSFItemSetText 1", status);
        return CAL_FORM_FAILED;
    }
    if (!r->Private)
        if (notes::STATUS status = notes::NSFItemSetText(Note, "$PublicAccess", "1", 0xFFFF))
            LogNotesError("Public Access", status);
    SetTextItem(Note, "Repeats", "");
    WriteAlarmItems(r, Note);
    NOTES_DEBUG("debug: Reminder_Period=%d, Reminder=%d, ApptType=%d, AllDay=%d", r->Reminder_Period, r->Reminder,
                r->ApptType, r->AllDay);
    if (r->AllDay) MoveAllDayTimes(r);
    WriteCategories(r, Note);
    SetTextItem(Note, "Importance", ImportanceText(r));
    if (*r->Location) SetTextItem(Note, "Location", r->Location);
    NOTES_DEBUG("debug: Organizer=%s (%s)", r->Organizer, r->OrganizerEmail);
    if (!*r->Organizer) com_strncpy(r->Organizer, gSession.notesUser.c_str(), sizeof r->Organizer - 1);
    SetTextItem(Note, "OrgConfidential", r->Private ? "1" : "");
    if (r->freetime == 0) SetTextItem(Note, "BookFreeTime", "1");
    SetTextItem(Note, "$BusyPriority", r->freetime == 0 ? "2" : "1");
    SetNumberItem(Note, "$AutoEditMode", 1);
    SetTextItem(Note, "$BusyName", gSession.logonUser);
    SetTextList(Note, "$CSTrack", gSession.stamp.c_str());
    for (const FixedItem& item : kFixedItems) {
        if (item.text) SetTextItem(Note, item.name, item.text);
        else SetNumberItem(Note, item.name, 1);
    }
    SetTextList(Note, "ExcludeFromView", "S^D");
    WriteChair(r, Note, ChairText(r));

    WriteAttendeeItems(r, Note);
    const std::string htmlBody = AttachFileParts(Note, r, WorkDir);
    std::string suffix, rangeLine;
    LongEntryTexts(r, &suffix, &rangeLine);
    if (notes::STATUS status =
            notes::NSFItemSetText(Note, "Subject", (std::string(r->ApptTitle) + suffix).c_str(), 0xFFFF)) {
        LogNotesError("NSFItemSetText 7", status);
        return CAL_SUBJECT_FAILED;
    }
    if (htmlBody.empty() || !ImportHtmlFile(Note, htmlBody, WorkDir)) WriteTextBody(r, Note, WorkDir, rangeLine);

    if (r->ApptType == APPT_REMINDER) r->ApptType = APPT_APPOINTMENT;
    SetTextItem(Note, "AppointmentType", std::to_string(r->ApptType));
    if (r->ApptType == APPT_ALLDAY) {
        com_OffsetFileTimeVal(&r->EndDate, -1);
        SetTextItem(Note, "OrgTable", "P0");
    }
    WriteTimes(r, Note);
    if (gNotes.reservationForm) WriteReservationItems(r, Note);
    SetNumberItem(Note, "_ViewIcon", r->ApptType == APPT_MEETING ? 158 : 160);
    // The series' id: the source's calendar UID where it gave one.
    std::string unid = gNotes.qor2 ? MakeApptUNID(r, WorkDir, Note, SetId) : SourceCalendarUid(*r);
    if (unid.empty()) unid = OriginatorText(Note);
    NOTES_DEBUG("debug: in WriteStandardCal, HexUNID=%s", unid.c_str());
    if (notes::STATUS status = notes::NSFItemSetText(Note, "ApptUNID", unid.c_str(), 0xFFFF))
        LogNotesError("NSFItemSetText (ApptUNID)", status);
    SetNumberItem(Note, "SequenceNum", 1);
    SetTextItem(Note, "Notes", "");
    if (!Save) return 0;
    if (notes::STATUS status = SaveNote(Note)) {
        LogNotesError("NSFNoteUpdate 5", status);
        return CAL_SAVE_FAILED;
    }
    return 0;
}

bool WriteAttendeeResponses(mdat* Record, notes::NOTEHANDLE Entry, const char* WorkDir) {
    NOTES_DEBUG("debug: at WriteAttendeeResponses, nrecip=%d", Record->nrecip);
    for (int i = 0; i < Record->nrecip && i < MAX_RECIPS; ++i) {
        const mdat_recip* recip = Record->RecipList[i];
        if (!recip || recip->RecipType == RECIP_ORGANIZER) continue;
        if (recip->RecipStatus != RESP_ACCEPTED && recip->RecipStatus != RESP_TENTATIVE &&
            recip->RecipStatus != RESP_DECLINED)
            continue;
        // Each answer is its own note, found by its key when a killed job's
        // re-run completes the entry.
        const std::string key = PartKey("answer" + std::to_string(i));
        notes::NOTEID earlier = 0;
        if (!key.empty()) {
            const WrittenLookup found = FindWrittenNote(key, &earlier);
            if (found == WrittenLookup::Failed) return false;
            if (found == WrittenLookup::Found) continue;
        }
        notes::NOTEHANDLE copy = nullptr;
        if (notes::STATUS status = notes::NSFNoteCopy(Entry, &copy)) {
            LogNotesError("NSFNoteCopy", status);
            return false;
        }
        NoteCloser closer{copy};
        notes::ORIGINATORID oid{};
        if (notes::STATUS status = notes::NSFDbGenerateOID(gSession.db, &oid)) {
            LogNotesError("NSFDbGenerateOID", status);
            return false;
        }
        notes::NoteInfoSet(copy, notes::NOTE_OID, &oid);
        const std::string unid = MakeApptUNID(Record, WorkDir, copy, false);
        notes::TIMEDATE start{};
        notes::ItemTimeRead(Entry, "STARTDATETIME", &start);
        if (!AppendParentRef(copy, Entry, "NSFItemAppend $REF 2")) return false;
        // The copy is saved once, complete: saved half-made it would be a
        // second entry carrying the entry's key.
        WriteResponseItems(Record, copy, recip, start, unid);
        notes::STATUS status = StampPartKey(copy, "answer" + std::to_string(i));
        if (!status) status = SaveNote(copy);
        if (status) {
            LogNotesError("NSFNoteUpdate WriteAttendeeResponses", status);
            return false;
        }
        notes::NOTEID id = 0;
        notes::NoteInfoGet(copy, notes::NOTE_ID, &id);
        if (!key.empty()) RememberWrittenNote(key, id);
    }
    return true;
}

bool CompleteWrittenCal(mdat* Record, notes::NOTEID Keyed, const char* WorkDir) {
    if (Record->nrecip == 0) return true;
    NoteCloser keyed{OpenEntryNote(Keyed)};
    if (!keyed.note) return false;
    // The answers are copies of the entry's (or series' parent) note: where
    // the key is on a series' instance note, its $REF names the parent.
    NoteCloser parent;
    notes::UNID unid{};
    if (ParentRef(keyed.note, &unid)) {
        notes::NOTEID parentId = 0;
        if (notes::STATUS status = notes::NoteInfoByUnid(gSession.db, &unid, &parentId, nullptr, nullptr, nullptr)) {
            LogNotesError("NoteInfoByUnid (entry)", status);
            return false;
        }
        parent.note = OpenEntryNote(parentId);
        if (!parent.note) return false;
    }
    if (!gSession.apiCalendar) ConvertRecordText(Record, WorkDir);
    return WriteAttendeeResponses(Record, parent.note ? parent.note : keyed.note, WorkDir);
}

bool WriteCalAlarms(const mdat* Record, notes::NOTEID Entry) {
    NOTES_DEBUG("debug: at WriteCalAlarms: %d", Record->Reminder_Period);
    if (!Record->Reminder) return true;
    notes::NOTEID folder = 0;
    if (notes::STATUS status = notes::NIFFindDesignNote(gSession.db, "$Alarms", notes::NOTE_CLASS_VIEW, &folder)) {
        LogNotesError("NIFFindDesignNote 2", status);
        return false;
    }
    notes::DHANDLE table = nullptr;
    if (notes::STATUS status = notes::IDCreateTable(4, &table)) {
        LogNotesError("IDCreateTable 1", status);
        return false;
    }
    bool inserted = false, filed = false;
    if (notes::STATUS status = notes::IDInsert(table, Entry, &inserted)) LogNotesError("IDInsert 1", status);
    else if (notes::STATUS added = notes::FolderDocAdd(gSession.db, nullptr, folder, table, 0))
        LogNotesError("FolderDocAdd 2", added);
    else filed = true;
    notes::IdTableDestroy(table);
    return filed;
}

int WriteNotesCal(mdat* Record, const char* WorkDir) {
    mdat* r = Record;
    if (gNotes.debug) {
        const std::string start = FileTimeText(r->StartDate), end = FileTimeText(r->EndDate);
        com_Log("debug: cal name=%s, appttype=%d, allday=%d, start=%s, end=%s", r->ApptTitle, r->ApptType, r->AllDay,
                start.c_str(), end.c_str());
    }
    if (r->AllDay) r->ApptType = APPT_ALLDAY;
    // WriteMsg looked the item's key up (an entry an earlier run stored is
    // not written twice); the notes written now carry it.
    ConvertRecordText(r, WorkDir);
    if (gNotes.d127 && r->Recur_Type != RECUR_NONE) {
        const int written = WriteRecurringCal(r, WorkDir);
        if (written != RECUR_NOT_LISTED) return written;
    }
    notes::NOTEHANDLE note = nullptr;
    if (notes::STATUS status = notes::NSFNoteCreate(gSession.db, &note)) {
        LogNotesError("NSFNoteCreate 1", status);
        return CAL_CREATE_FAILED;
    }
    if (notes::STATUS status = StampEntryKey(note)) {
        LogNotesError("NSFItemSetText (item key)", status);
        notes::NSFNoteClose(note);
        return CAL_SAVE_FAILED;
    }
    if (int rc = WriteStandardCal(r, WorkDir, note, true, true)) {
        notes::NSFNoteClose(note);
        return rc;
    }
    notes::NOTEID id = 0;
    notes::NoteInfoGet(note, notes::NOTE_ID, &id);
    RememberEntryKey(id);
    // An answer that could not be saved fails the item; the re-run finds
    // the entry by its key and writes the answers it lacks.
    const bool answered = WriteAttendeeResponses(r, note, WorkDir);
    if (gSession.readNotes.size() < kMaxReadNotes) gSession.readNotes.push_back(id);
    notes::NSFNoteClose(note);
    WriteCalAlarms(r, id);
    return answered ? 0 : CAL_SAVE_FAILED;
}
