#include "notes_cal_reader.h"

#include "codec_options.h"
#include "notes/notes_api.h"
#include "notes_cal_answers.h"
#include "notes_cal_instance_ends.h"
#include "notes_cal_dates.h"
#include "notes_cal_repeat.h"
#include "notes_cal_series.h"
#include "notes_entry_parts.h"
#include "notes_folder_list.h"
#include "notes_log.h"
#include "notes_recipients.h"
#include "notes_scanview.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kCategoriesCap = 256;
// An alarm further than a year from its entry is no alarm of it.
constexpr double kMaxAlarmMinutes = 366.0 * kMinutesPerDay;

std::string AttendeeCommonName(const std::string& Name) {
    std::string name = Name;
    const size_t cn = name.find("CN=");
    if (cn != std::string::npos) name = name.substr(cn + 3);
    return name.substr(0, name.find('/'));
}

void ReadCategories(mdat* r, notes::NOTEHANDLE Note) {
    if (notes::ItemIsPresent(Note, "ResCat")) {
        const std::string code = NoteText(Note, "ResCat", 60);
        const char* category = "";
        switch (code.empty() ? ' ' : code[0]) {
        case '4': category = "1 Client Delivery"; break;
        case '3': category = "2 Internal"; break;
        case '8': category = "3 Annual Leave"; break;
        case '6': category = "4 Business Development"; break;
        case '5': category = "5 Training & Development"; break;
        default: break;
        }
        com_strncpy(r->Categories, category, sizeof r->Categories - 1);
        return;
    }
    const std::string expanded = ExpandCategoryCodes(NoteListText(Note, "Categories", ';', kCategoriesCap));
    com_strncpy(r->Categories, expanded.c_str(), kCategoriesCap);
}

void ReadOrganizer(mdat* r, notes::NOTEHANDLE Note) {
    const std::string chair = NoteText(Note, "CHAIR", 200);
    if (chair.find("CN=") != std::string::npos) CopyField(r->OrganizerEmail, sizeof r->OrganizerEmail, chair);
    r->IsOrganizer = gNotes.d178 || (!chair.empty() && strcasecmp(chair.c_str(), gSession.logonUser.c_str()) == 0);
    std::string name = AttendeeCommonName(chair);
    if (name == "_") name.clear();
    if (!name.empty() && !gSession.misc.empty()) {
        char first[256] = "", last[256] = "", address[256] = "";
        com_NameConvert(name.c_str(), gSession.misc.c_str(), first, sizeof first, last, sizeof last, address,
                        sizeof address, nullptr);
        if (*address) name = address;
    }
    CopyField(r->Organizer, sizeof r->Organizer, name);
}

std::string ListEntry(notes::NOTEHANDLE Note, const char* Item, notes::WORD Index, size_t Cap) {
    std::string text(Cap + 1, '\0');
    if (!notes::ItemListEntryRead(Note, Item, Index, text.data(), static_cast<notes::WORD>(text.size()))) return "";
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Names of Item with, when Addresses is given, the entry of the same index.
void AddAttendeeList(mdat* r, notes::NOTEHANDLE Note, const char* Item, const char* Addresses, size_t Cap, int Type) {
    const notes::WORD n = notes::ItemListCount(Note, Item);
    for (notes::WORD i = 0; i < n; ++i)
        AddAttendee(r, ListEntry(Note, Item, i, Cap), Addresses ? ListEntry(Note, Addresses, i, 256) : "", false,
                    RESP_NONE, Type);
}

void ReadAttendees(mdat* r, notes::NOTEHANDLE Note, bool Reservation) {
    AddAttendeeList(r, Note, "RequiredAttendees", "INetRequiredNames", 120, RECIP_TO);
    if (r->nrecip == 0) {
        AddAttendeeList(r, Note, "SendTo", nullptr, 64, RECIP_TO);
        AddAttendeeList(r, Note, "CopyTo", nullptr, 64, RECIP_CC);
    }
    AddAttendeeList(r, Note, "OptionalAttendees", "INetOptionalNames", 120, RECIP_CC);
    AddAttendeeList(r, Note, "FYIAttendees", nullptr, 64, RECIP_CC);
    // Their answers are response notes of the entry.
    for (int i = 0; i < r->nrecip && i < MAX_RECIPS; ++i)
        if (mdat_recip* recip = r->RecipList[i])
            recip->RecipStatus = AttendeeAnswer(r->UNID, *recip->RecipEmail ? recip->RecipEmail : recip->RecipName);
    if (*r->Organizer && r->nrecip > 0 && !Reservation) AddAttendee(r, r->Organizer, "", true, RESP_NONE, RECIP_TO);
}

// The description, then the exported body, attachments and embedded objects
// as parts.
void ReadBodyParts(mdat* r, notes::NOTEHANDLE Note, const char* WorkDir, int Exceptions) {
    std::string prefix;
    if (gNotes.d9) {
        prefix = NoteText(Note, "Subject", kDescriptionCap) + "\r\n";
    } else if (gNotes.d265 && Exceptions) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "Note: this repeating event has %d exceptions which have not been migrated.\r\n\r\n", Exceptions);
        prefix = line;
    }
    bool opened = true;
    const std::string description = BodyDescription(Note, WorkDir, "calbody.tmp", prefix, &opened);
    if (!opened) com_Log("VL Warning: Cannot open calendar body file");
    if (!description.empty()) WriteDescription(r, description, WorkDir);
    AddExportedRtfPart(r, WorkDir, Note, "Message.rtf");
    AddNoteAttachments(r, WorkDir, Note);
    AddEmbeddedObjects(r, WorkDir, Note);
}

// "$AlarmOffset" counts minutes from the start, negative before it; an
// alarm is on when "$Alarm" is 1 or "Alarms" "1" (a note of either writer).
void ReadAlarm(mdat* r, notes::NOTEHANDLE Note) {
    double offset = 0, on = 0;
    if (!notes::ItemNumberRead(Note, "$AlarmOffset", &offset) || !std::isfinite(offset) ||
        std::fabs(offset) > kMaxAlarmMinutes)
        return;
    if (!(notes::ItemNumberRead(Note, "$Alarm", &on) && on == 1) && NoteText(Note, "Alarms", 8).compare(0, 1, "1") != 0)
        return;
    r->Reminder_Period = static_cast<int>(-offset);
    r->Reminder = 1;
}

// "Importance": "1" high, "3" low; anything else, or none, is normal.
void ReadImportance(mdat* r, notes::NOTEHANDLE Note) {
    const std::string importance = NoteText(Note, "Importance", 8);
    r->Importance = importance == "1" ? IMPORTANCE_HIGH : importance == "3" ? IMPORTANCE_LOW : IMPORTANCE_NORMAL;
    r->Priority = importance == "1" ? PRIORITY_URGENT : importance == "3" ? PRIORITY_LOW : PRIORITY_NORMAL;
}

bool DateOnly(notes::NOTEHANDLE Note, const char* Item) {
    notes::TIMEDATE t{};
    return notes::ItemTimeRead(Note, Item, &t) && t.Innards[0] == notes::ALLDAY;
}

// The start and end of step two of the reader. An entry of dates without
// time of day ends with its end day: the record's end is the day after it,
// so that a one-day entry lasts a day, not none.
void ReadEntryDates(mdat* r, notes::NOTEHANDLE Note) {
    const bool start = ReadZonedDate(Note, "StartTime", "StartDate", "StartDateTime", &r->StartDate, nullptr);
    const bool end = ReadZonedDate(Note, "EndTime", "EndDate", "EndDateTime", &r->EndDate, nullptr) ||
                     ReadZonedDate(Note, "DueTime", "DueDate", "DueDateTime", &r->EndDate, nullptr);
    if (!start) {
        com_Log("VL Warning: No start time found");
        r->StartDate = r->EndDate;
    }
    if (!end) com_Log("VL Warning: No end time found");
    if (start && end && DateOnly(Note, "StartDateTime") && DateOnly(Note, "EndDateTime"))
        com_OffsetFileTimeVal(&r->EndDate, kMinutesPerDay);
}

enum class Bookkeeping { Go, Skip };

// Instances of a repeating series counted; k is the instance number.
Bookkeeping CountInstance(mdat* r, const std::string& SeriesId, int* K) {
    if (RepeatSeries* series = FindRepeatSeries(SeriesId)) {
        if (gNotes.d118) return Bookkeeping::Skip;
        *K = ++series->instances;
    } else {
        if (!AddRepeatSeries(SeriesId, LocalMinutes(r->EndDate) - LocalMinutes(r->StartDate))) {
            com_Log("VL Warning: skipping calendar, too many repeat instances (1)");
            return Bookkeeping::Skip;
        }
        *K = 0;
    }
    if (*K >= gNotes.maxRecurDays) {
        com_Log("VL Warning: skipping calendar, exceeds MaxRecurDays (/D41)");
        return Bookkeeping::Skip;
    }
    return Bookkeeping::Go;
}

// The k-th date of the instance's list becomes start and end.
void InstanceDates(mdat* r, notes::NOTEHANDLE Note, const std::string& SeriesId, bool Instance, bool Anniversary) {
    RepeatSeries* series = FindRepeatSeries(SeriesId);
    if (!series) return;
    const char* item = Instance ? "StartDateTime" : "CalendarDateTime";
    std::vector<notes::TIMEDATE> dates;
    if (Anniversary || !notes::ItemIsPresent(Note, item)) item = "RepeatInstanceDates";
    if (!ReadDateList(Note, item, &dates)) {
        series->instances = -1;
        return;
    }
    int k = 0;
    if (dates.size() == 1) ++series->singleInstances;
    else k = series->instances - series->singleInstances;
    if (k < 0 || static_cast<size_t>(k) >= dates.size()) {
        // A count past the list: the dates read first stand, the count restarts.
        series->instances = -1;
        return;
    }
    TimeDateToFileTime(dates[k], ZoneTextOf(Note, "StartTimeZone").c_str(), nullptr, &r->StartDate);
    if (static_cast<size_t>(k) + 1 == dates.size()) series->instances = -1;
    notes::BLOCKID block;
    notes::WORD type = 0;
    notes::DWORD length = 0;
    const bool singleEnd = notes::ItemInfo(Note, "EndDateTime", 11, &block, &type, &length) == notes::NOERROR &&
                           type == notes::TYPE_TIME;
    std::vector<notes::TIMEDATE> ends;
    if (singleEnd) {
        ReadZonedDate(Note, "EndTime", "EndDate", "EndDateTime", &r->EndDate, nullptr);
    } else if ((ReadDateList(Note, "EndDateTime", &ends) || ReadDateList(Note, "DueDateTime", &ends)) &&
               static_cast<size_t>(k) < ends.size()) {
        TimeDateToFileTime(ends[k], ZoneTextOf(Note, "EndTimeZone").c_str(), nullptr, &r->EndDate);
    } else {
        r->EndDate = r->StartDate;
        com_OffsetFileTimeVal(&r->EndDate, static_cast<int>(series->duration));
    }
}

// Step eleven: the checks before output; false skips the entry.
bool PassesChecks(mdat* r, const std::string& SeriesId, bool Instance) {
    if (!Instance && Before(r->EndDate, r->StartDate)) {
        com_Log("VL Warning: Appt %s has start time after end time", r->ApptTitle);
        return false;
    }
    if (gSession.upcomingOnly && Before(r->StartDate, LogonUtc())) {
        com_Log("VL Warning: skipping calendar entry - already passed");
        return false;
    }
    // The same all-day entry met again (a view lists one per day) has its
    // series' id and its start; entries of one series on other days are
    // entries of their own.
    const std::string allDayKey =
        SeriesId.empty() ? "" : SeriesId + " " + std::to_string(LocalMinutes(r->StartDate));
    if (r->ApptType == APPT_ALLDAY && !Instance && gNotes.allDayCheck && !allDayKey.empty() &&
        allDayKey == LastAllDayUnid()) {
        com_Log("VL Warning: skipping duplicate all day appt");
        return false;
    }
    LastAllDayUnid() = allDayKey;
    if (!com_Check_MaxCalDate(&r->StartDate)) {
        com_Log("VL Warning: skipping calendar entry - out of range");
        return false;
    }
    return true;
}

}  // namespace

std::string ExpandCategoryCodes(const std::string& Text) {
    static const struct {
        const char* code;
        const char* name;
    } kCodes[] = {{"V", "Vacation"}, {"PC", "Phone Call"}, {"H", "Holiday"},
                  {"P", "Projects"}, {"T", "Travel"},      {"C", "Clients"}};
    std::string out;
    size_t from = 0;
    while (from <= Text.size()) {
        size_t end = Text.find(';', from);
        if (end == std::string::npos) end = Text.size();
        std::string piece = Text.substr(from, end - from);
        piece.erase(0, piece.find_first_not_of(' '));
        if (!piece.empty()) {
            for (const auto& c : kCodes)
                if (piece == c.code) piece = c.name;
            out += piece + ";";
        }
        from = end + 1;
    }
    return out.substr(0, kCategoriesCap);
}

void AddAttendee(mdat* Record, const std::string& Name, const std::string& Address, bool Organizer, int Status,
                 int Type) {
    if (Name.empty()) return;
    std::string address = Address == "." ? "" : Address;
    if (address.empty() && (com_FindNoCase(Name.c_str(), "CN=", 0) || Name.find('@') != std::string::npos))
        address = Name;
    AddNotesRecipient(Record, Organizer ? RECIP_ORGANIZER : Type, AttendeeCommonName(Name), address);
    if (Record->nrecip > 0 && Record->RecipList[Record->nrecip - 1])
        Record->RecipList[Record->nrecip - 1]->RecipStatus = Status;
}

int OutputEntry(mdat* r, const char* WorkDir, OutputMsgProc OutputMsg, const char* Key, bool Search) {
    if (com_AttachSize(r, WorkDir, 0, gNotes.maxAttachSize) == -1) return ENTRY_NOT_WRITTEN;
    if (com_MsgIsDuplicate(r, WorkDir, DUP_ASK, Key)) return 0;
    if (Search && !com_SearchMsg(r, WorkDir, "", nullptr, nullptr)) return 0;
    com_AddressTranslate(r);
    const int answer = OutputMsg(r, "", WorkDir, 0);
    if (answer == OUTPUT_STOP_JOB) return ENTRY_STOP_JOB;
    if (answer == OUTPUT_NOT_WRITTEN) return ENTRY_NOT_WRITTEN;
    com_MsgIsDuplicate(r, WorkDir, DUP_RECORD, Key);
    return 1;
}

int ReadNotesCal(mdat* r, const char* WorkDir, notes::NOTEID Id, OutputMsgProc OutputMsg, bool FillOnly,
                 int ExceptionCount) {
    NOTES_DEBUG("debug: at ReadNotesCal");
    notes::NOTEHANDLE handle = OpenEntryNote(Id);
    if (!handle) return 0;
    NoteCloser note{handle};
    const std::string form = NoteText(handle, "Form", 64);
    if (strcasecmp(form.c_str(), "Task") == 0) {
        NOTES_DEBUG("VL Warning: skipping task entry in calendar");
        return 0;
    }
    const bool reservation = strcasecmp(form.c_str(), "reservation") == 0;
    CopyField(r->UNID, sizeof r->UNID, OriginatorText(handle));
    std::string title = NoteText(handle, "Subject", 255);
    if (reservation && notes::ItemIsPresent(handle, "Purpose")) title = NoteText(handle, "Purpose", 255);
    CopyField(r->ApptTitle, sizeof r->ApptTitle, title);
    ReadEntryDates(r, handle);
    ReadAlarm(r, handle);
    const std::string seriesId = NoteText(handle, "ApptUNID", sizeof r->MessageId - 1);
    CopyField(r->MessageId, sizeof r->MessageId, seriesId);
    ReadCategories(r, handle);
    if (!seriesId.empty() && SeriesConverted(seriesId)) return 0;
    if (gLogSubject) {
        char start[64] = "";
        com_FileTimeToText(&r->StartDate, start, sizeof start);
        if (ExceptionCount)
            com_Log("Notes Calendar entry: %s (%s), %d recurrence exceptions", r->ApptTitle, start, ExceptionCount);
        else com_Log("Notes Calendar entry: %s (%s)", r->ApptTitle, start);
    }
    const bool instance = !FillOnly && notes::ItemIsPresent(handle, "RepeatInstanceDates");
    if (instance) {
        int k = 0;
        if (CountInstance(r, seriesId, &k) == Bookkeeping::Skip) return 0;
    }
    const bool repeating = NoteText(handle, "Repeats", 8).compare(0, 1, "1") == 0;

    std::string location = NoteText(handle, "Location", 63);
    if (location.empty()) location = NoteText(handle, "ROOM", 63);
    if (reservation && gSession.reservations) {
        location = NoteText(handle, "ResourceName", 63);
        AddAttendee(r, location, "", false, RESP_NONE, RECIP_TO);
    }
    CopyField(r->Location, sizeof r->Location, location);
    if (gNotes.locationGiven && !gNotes.location.empty() &&
        strncasecmp(location.c_str(), gNotes.location.c_str(), gNotes.location.size()) != 0)
        return 0;
    r->Private = NoteText(handle, "OrgConfidential", 8).compare(0, 1, "1") == 0;
    r->freetime = NoteText(handle, "BookFreeTime", 8).compare(0, 1, "1") == 0 ? FREE_FREE : FREE_BUSY;
    ReadImportance(r, handle);
    r->entry_type = reservation && gSession.reservations ? 1 : 0;
    ReadOrganizer(r, handle);
    r->ApptType = static_cast<short>(NoteNumberText(handle, "AppointmentType", 0));
    const bool anniversary = r->ApptType == APPT_ANNIVERSARY;
    if (NoteText(handle, "Alarms", 8).compare(0, 1, "1") == 0 && r->ApptType != APPT_ANNIVERSARY &&
        r->ApptType != APPT_ALLDAY)
        r->ApptType = APPT_REMINDER;
    if (anniversary) {
        r->ApptType = APPT_ALLDAY;
        r->AllDay = 1;
    }
    ReadAttendees(r, handle, reservation);
    ReadBodyParts(r, handle, WorkDir, ExceptionCount);

    if (!instance && !repeating && !FillOnly && !seriesId.empty()) {
        std::vector<notes::TIMEDATE> range;
        if (ReadDateList(handle, "CalendarDateTime", &range) && range.size() > 1) {
            if (FindRepeatSeries(seriesId)) {
                NOTES_DEBUG("VL Warning: skipping calendar entry, GUID Match");
                return 0;
            }
            if (!AddRepeatSeries(seriesId, LocalMinutes(r->EndDate) - LocalMinutes(r->StartDate))) {
                com_Log("VL Warning: skipping calendar, too many repeat instances (2)");
                return 0;
            }
        }
    }
    if ((instance || repeating) && RepeatSeriesCount() > 0) InstanceDates(r, handle, seriesId, instance, anniversary);
    com_OffsetFileTimeVal(&r->StartDate, ClientBias());
    com_OffsetFileTimeVal(&r->EndDate, ClientBias());
    if (r->ApptType == APPT_ALLDAY || r->AllDay) {
        // A single whole day without a zone item holds the midnights of the
        // zone it was written in, which its values carry: its days are their
        // wall dates there, whatever the client's zone.
        const std::string zone = ZoneTextOf(handle, "StartTimeZone");
        notes::TIMEDATE start{}, end{};
        FILETIME startDate = r->StartDate, endDate = r->EndDate;
        const bool ownZone = zone.empty() && !instance && !repeating &&
                             notes::ItemTimeRead(handle, "StartDateTime", &start) &&
                             notes::ItemTimeRead(handle, "EndDateTime", &end) &&
                             WholeDayOntoJobClock(start, &startDate) && WholeDayOntoJobClock(end, &endDate);
        if (ownZone) {
            r->StartDate = startDate;
            r->EndDate = endDate;
        } else {
            WholeDaysOntoJobClock(r, EntryZoneName(zone));
        }
    }
    note.Close();
    ConvertRecordText(r, WorkDir);
    if (FillOnly) return 1;
    if (!PassesChecks(r, seriesId, instance)) return 0;
    r->ObjectType = OBJ_APPT;
    return OutputEntry(r, WorkDir, OutputMsg, "Calendar", true);
}

int ConvertNotesCalendar(int, mdat* Record, OutputMsgProc OutputMsg, int, const char* WorkDir, int* ItemCount,
                         StatusMsgProc StatusMsg) {
    com_ResetObject(Record);
    int converted = 0;
    if (gSession.reservations) {
        com_Log("Converting Notes resource entries");
        converted = scanview(Record, "$Reservations", WorkDir, READ_CALENDAR, StatusMsg, OutputMsg);
    } else {
        com_Log("Converting Notes calendar entries");
        converted = scanview(Record, MeetingsView().c_str(), WorkDir, READ_CALENDAR_REPEAT, StatusMsg, OutputMsg);
    }
    if (ItemCount) *ItemCount = converted;
    FreeRepeatSeries();
    FreeConvertedSeries();
    ForgetAnswers();
    ForgetInstanceEnds();
    return 0;
}
