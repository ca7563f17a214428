// WriteAppointment.
#include "mapi_calendar_writer.h"

#include "filetime_ticks.h"
#include "mapi_attach_writer.h"
#include "mapi_calendar_exceptions.h"
#include "mapi_global_object_id.h"
#include "mapi_handles.h"
#include "mapi_importance.h"
#include "mapi_meeting_db.h"
#include "mapi_named_props.h"
#include "mapi_prop_values.h"
#include "mapi_recipient_writer.h"
#include "mapi_recurrence.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "mapi_timezone_definition.h"
#include "mapi_write_tags.h"
#include "mapi_write_text.h"
#include "mapi_written_items.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>

#include <cstdio>
#include <vector>

using namespace mapi;
using namespace write_tags;

namespace {

constexpr int kSourceKeepsOwnObjectIds = 16;  // the source family whose "04" UNIDs are not Outlook's
constexpr size_t kMaxUnidKeyChars = 63;
constexpr size_t kCopyChars = 500;
constexpr size_t kWideChars = 256;
constexpr ULONG PR_UNID_A = 0x0042001E;
constexpr ULONG PR_CREATOR_NAME_W = 0x3FF8001F, PR_CREATOR_NAME_A = 0x3FF8001E;
constexpr ULONG PR_LAST_MODIFIER_NAME_W = 0x3FFA001F, PR_LAST_MODIFIER_NAME_A = 0x3FFA001E;
constexpr LONG kIconSingle = 1024, kIconRecurring = 1025;
constexpr int kStateNone = 0, kStateOrganized = 1, kStateReceived = 3;
// The signal time of a reminder with none to come: 4501-01-01.
constexpr FILETIME kNeverSignal{0xA3DD4000, 0x0CB34557};

std::string CutChars(const char* text, size_t chars) {
    std::string s = text;
    if (s.size() > chars) s.resize(chars);
    return s;
}

void Named(int set, IMessage* m, int id, long value, int kind) {
    SetNamedProp(set, m, id, "", static_cast<int>(value), nullptr, kind);
}
void NamedText(int set, IMessage* m, int id, const std::string& text, int kind) {
    SetNamedProp(set, m, id, text, 0, nullptr, kind);
}
void NamedTime(int set, IMessage* m, int id, const FILETIME& t) { SetNamedProp(set, m, id, "", 0, &t, NPK_SYSTIME); }

// The reminder as the store keeps one: set, its lead (minutes before the
// start, negative for an alarm after it), the time it signals. An entry has
// one when the record sets it, gives a lead or is a reminder entry (which
// without a lead takes /D47's). A single entry that has begun keeps its
// reminder without a signal to come, so that a migrated calendar raises no
// alarms of the past.
void SetReminder(mdat& r, IMessage* m) {
    if (!r.Reminder && r.ApptType != APPT_REMINDER && r.Reminder_Period == 0) return;
    if (!r.Reminder && r.Reminder_Period == 0) r.Reminder_Period = Settings().reminderLead;
    FILETIME signal = r.StartDate;
    com_OffsetFileTimeVal(&signal, -r.Reminder_Period);
    if (r.Recur_Type == RECUR_NONE && FileTimeTicks(r.StartDate) <= FileTimeTicks(mapi::Now()))
        signal = kNeverSignal;
    Named(NPS_COMMON, m, 0x8503, 1, NPK_BOOLEAN);
    Named(NPS_COMMON, m, 0x8501, r.Reminder_Period, NPK_LONG);
    NamedTime(NPS_COMMON, m, 0x8560, signal);
}

int AppointmentState(const mdat& r, int attendees, const std::string& attendeeOrganizer) {
    if (attendees == 0) return kStateNone;
    const std::string& owner = Session().mailboxOwner;
    if (Settings().zelt && !owner.empty() && strcasecmp(owner.c_str(), attendeeOrganizer.c_str()) != 0)
        return kStateNone;
    return r.IsOrganizer ? kStateOrganized : kStateReceived;
}

}  // namespace

std::string AppointmentObjectId(const mdat& Record, bool& Skip) {
    const MapiSettings& s = Settings();
    Skip = false;
    const std::string unid = Record.UNID;
    // The entry keeps its UID: Outlook's own identifier as it stands (not
    // from the calendar files' family, whose UIDs only look like one), any
    // other in the "vCal-Uid" form, which gives a reader the UID back. Only
    // an entry without one gets a new identifier.
    const bool outlookId =
        IsGlobalObjectIdText(unid) && com_GetGlobal(GLOBAL_CONVERTFROM, nullptr, 0) != kSourceKeepsOwnObjectIds;
    std::string id = outlookId ? unid
                     : unid.empty() ? BytesToHexText(NewGlobalObjectId())
                                    : BytesToHexText(VcalUidGlobalObjectId(unid));
    if (!s.meetingDb || Record.nrecip == 0) return id;
    // A meeting the database knows keeps the identifier it was given first.
    if (!outlookId) {
        std::string key = unid;
        if (key.empty() || key.size() > kMaxUnidKeyChars) {
            char hash[64] = "";
            com_GetMeetingHash(&Record, hash, sizeof hash);
            key = hash;
        }
        std::string known;
        id = FindMeeting(key, known) ? known : AddMeeting(key, id);
    }
    if (CalendarHoldsObjectId(id)) {
        com_Log("Not importing this meeting because it is already in the user's calendar");
        Skip = true;
    }
    return id;
}

int WriteAppointment(mdat* Record, const char* WorkDir, IMAPIFolder* Folder, const std::string& ItemKey) {
    mdat& r = *Record;
    const MapiSettings& s = Settings();
    bool skip = false;
    const std::string objectId = AppointmentObjectId(r, skip);
    if (skip) return APPT_WRITTEN;

    IMessage* raw = nullptr;
    if (!Folder || Folder->CreateMessage(nullptr, 0, &raw) != S_OK) return APPT_CREATE_FAILED;
    MapiRef<IMessage> holder(raw);
    IMessage* m = holder.get();

    // Attendees, body and attachments.
    std::string attendeeOrganizer;
    const int attendees = WriteAttendees(Record, m, attendeeOrganizer);
    const std::string notes = RecordNotes(Record, WorkDir);
    std::string rtfPath;
    AddAttachments(Record, m, rtfPath, WorkDir);
    com_DeleteAttachments(Record, WorkDir);
    bool rtfBody = false;
    if (!rtfPath.empty()) {
        rtfBody = SetRtfBody(m, rtfPath) != 0;
        if (rtfBody) std::remove(rtfPath.c_str());
        else com_Log("VL Warning: Set RTF failed");
    }

    // Texts: UTF-16 unless /NOUNICODE; the notes whole.
    const std::string title = CutChars(r.ApptTitle, kCopyChars), location = CutChars(r.Location, kCopyChars),
                      organizer = CutChars(r.Organizer, kCopyChars);
    const std::u16string wideTitle = WideText(title, kWideChars), wideNotes = WideText(notes, notes.size()),
                         wideOrganizer = WideText(organizer, kWideChars);
    const bool narrow = s.noUnicode;
    auto text = [&](ULONG wideTag, ULONG narrowTag, const std::string& utf8, const std::u16string& wide) {
        return narrow ? PropText(narrowTag, utf8) : PropWide(wideTag, wide);
    };
    std::vector<SPropValue> props;
    props.push_back(text(PR_SUBJECT_W, PR_SUBJECT_A, title, wideTitle));
    props.push_back(PropText(PR_MESSAGE_CLASS_A, "IPM.Appointment"));
    props.push_back(PropLong(PR_ICON_INDEX, r.Recur_Type != RECUR_NONE ? kIconRecurring : kIconSingle));
    props.push_back(PropLong(PR_IMPORTANCE, PrImportanceOf(r.Importance)));
    props.push_back(PropText(PR_MARKER_A, "via VL"));
    if (r.Private) props.push_back(PropLong(PR_SENSITIVITY, kSensitivityPrivate));
    std::string address;
    if (!organizer.empty()) {
        props.push_back(text(PR_SENDER_NAME_W, PR_SENDER_NAME_A, organizer, wideOrganizer));
        props.push_back(text(PR_SENT_REPRESENTING_NAME_W, PR_SENT_REPRESENTING_NAME_A, organizer, wideOrganizer));
        props.push_back(text(PR_CREATOR_NAME_W, PR_CREATOR_NAME_A, organizer, wideOrganizer));
        props.push_back(text(PR_LAST_MODIFIER_NAME_W, PR_LAST_MODIFIER_NAME_A, organizer, wideOrganizer));
        if (attendeeOrganizer.find('<') != std::string::npos) address = StripAngleAddress(attendeeOrganizer);
        if (r.OrganizerEmail[0]) address = r.OrganizerEmail;
    }
    const char* addressType = address.find('@') != std::string::npos ? "SMTP" : "EX";
    if (!address.empty()) {
        props.push_back(PropText(PR_SENDER_EMAIL_ADDRESS_A, address));
        props.push_back(PropText(PR_SENT_REPRESENTING_EMAIL_ADDRESS_A, address));
        props.push_back(PropText(PR_SENDER_ADDRTYPE_A, addressType));
        props.push_back(PropText(PR_SENT_REPRESENTING_ADDRTYPE_A, addressType));
    }
    if (!rtfBody && notes.size() > 1) props.push_back(text(PR_BODY_W, PR_BODY_A, notes, wideNotes));
    if (s.unid) props.push_back(PropText(PR_UNID_A, r.UNID));
    if (!com_DateIsNull(&r.CreateDate)) {
        props.push_back(PropTime(PR_CLIENT_SUBMIT_TIME, r.CreateDate));
        props.push_back(PropTime(PR_CREATION_TIME, r.CreateDate));
    }

    // Dates: the series' own before the whole-day change (the pattern takes
    // the local day of either).
    const FILETIME seriesStart = r.StartDate;
    if (s.allDay) r.ApptType = APPT_ALLDAY;
    if (IsWholeDay(r)) {
        Named(NPS_APPOINTMENT, m, 0x8213, MakeWholeDays(&r.StartDate, &r.EndDate), NPK_LONG);
        Named(NPS_APPOINTMENT, m, 0x8215, 1, NPK_BOOLEAN);
    }
    SetReminder(r, m);
    if (r.Recur_Type != RECUR_NONE) {
        const RecurrenceBlobs pattern = WriteRecurrencePattern(Record, m, seriesStart, true);
        AttachExceptions(r, pattern, m);
    } else {
        Named(NPS_APPOINTMENT, m, 0x8231, 0, NPK_LONG);
        Named(NPS_APPOINTMENT, m, 0x8223, 0, NPK_BOOLEAN);
        NamedTime(NPS_APPOINTMENT, m, 0x820E, r.EndDate);
        NamedTime(NPS_COMMON, m, 0x8517, r.EndDate);
        NamedTime(NPS_APPOINTMENT, m, 0x8236, r.EndDate);
    }
    // A series shows its times in the zone it repeats in. A single whole day
    // holds the midnights of the job's zone, which a reader elsewhere needs
    // to find its dates.
    if (!s.d289 && (r.Recur_Type != RECUR_NONE || IsWholeDay(r))) {
        const ZoneDefinitionValues zone = r.Recur_Type != RECUR_NONE ? ZoneDefinitionOf(r) : JobZoneDefinition();
        const std::string display = BytesToHexText(TimeZoneDefinitionBlob(zone));
        NamedText(NPS_APPOINTMENT, m, 0x825E, display, NPK_BINARY);
        NamedText(NPS_APPOINTMENT, m, 0x825F, display, NPK_BINARY);
    }
    NamedTime(NPS_APPOINTMENT, m, 0x820D, r.StartDate);
    NamedTime(NPS_APPOINTMENT, m, 0x820E, r.EndDate);
    if (s.d289) {
        std::string definition, display;
        BuildTimeZoneDefinition(r, definition, display);
        NamedText(NPS_APPOINTMENT, m, 0x825E, definition, NPK_BINARY);
        NamedText(NPS_APPOINTMENT, m, 0x825F, definition, NPK_BINARY);
        NamedText(NPS_APPOINTMENT, m, 0x8234, display, NPK_STRING8);
    }
    NamedText(NPS_APPOINTMENT, m, 0x8208, location, narrow ? NPK_STRING8 : NPK_UNICODE);
    NamedTime(NPS_APPOINTMENT, m, 0x820D, r.StartDate);
    NamedTime(NPS_COMMON, m, 0x8502, r.StartDate);
    NamedTime(NPS_COMMON, m, 0x8516, r.StartDate);
    NamedTime(NPS_APPOINTMENT, m, 0x8235, r.StartDate);
    Named(NPS_APPOINTMENT, m, 0x8205, r.freetime, NPK_LONG);
    Named(NPS_COMMON, m, 0x8506, r.Private, NPK_BOOLEAN);
    Named(NPS_COMMON, m, 0x8552, 115608, NPK_LONG);
    NamedText(NPS_COMMON, m, 0x8554, "11.0", NPK_STRING8);
    if (!organizer.empty()) NamedText(NPS_APPOINTMENT, m, 0x822E, organizer, NPK_STRING8);
    Named(NPS_COMMON, m, 0x8518, 0, NPK_LONG);
    Named(NPS_APPOINTMENT, m, 0x8241, 0, NPK_LONG);
    Named(NPS_APPOINTMENT, m, 0x8224, -1, NPK_LONG);

    // The meeting: its identifier, state and the flags of a settled meeting.
    NamedText(NPS_MEETING, m, 0x0003, objectId, NPK_BINARY);
    NamedText(NPS_MEETING, m, 0x0023, objectId, NPK_BINARY);
    Named(NPS_APPOINTMENT, m, 0x8217, AppointmentState(r, attendees, attendeeOrganizer), NPK_LONG);
    for (int id : {0x8218, 0x8245, 0x8201, 0x8214, 0x8256, 0x8207, 0x8259}) Named(NPS_APPOINTMENT, m, id, 0, NPK_LONG);
    for (int id : {0x0004, 0x0005, 0x000A, 0x0009, 0x000B}) Named(NPS_MEETING, m, id, 0, NPK_BOOLEAN);
    Named(NPS_COMMON, m, 0x850E, 0, NPK_BOOLEAN);
    for (int id : {0x8244, 0x8246, 0x8200, 0x8257, 0x825A}) Named(NPS_APPOINTMENT, m, id, 0, NPK_BOOLEAN);
    SetCategories(m, r.Categories);

    if (m->SetProps(static_cast<ULONG>(props.size()), props.data(), nullptr) != S_OK) return APPT_SET_FAILED;
    StampItemKey(m, ItemKey);
    if (const HRESULT hr = m->SaveChanges(FORCE_SAVE); hr != S_OK) {
        com_Log("VL Warning: error %lu on SaveChanges (1)", static_cast<unsigned long>(static_cast<ULONG>(hr)));
        return APPT_SAVE_FAILED;
    }
    if (s.meetingDb) NoteCalendarObjectId(objectId);
    return APPT_WRITTEN;
}
