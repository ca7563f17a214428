#include "mapi_calendar_reader.h"

#include "mapi_attachments.h"
#include "mapi_attendee_codes.h"
#include "mapi_class_folder.h"
#include "mapi_global_object_id.h"
#include "mapi_handles.h"
#include "mapi_importance.h"
#include "mapi_named_fields.h"
#include "mapi_recipients.h"
#include "mapi_recurrence.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "mapi_timezone_definition.h"
#include "mapi_write_tags.h"
#include "velcore.h"
#include "velcore_intl.h"
#include "whole_days.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace mapi;

namespace {

using write_tags::PR_INTERNET_CPID;
using write_tags::PR_MARKER_A;
using write_tags::PR_RECIPIENT_FLAGS;
using write_tags::PR_REPORT_TIME;
constexpr ULONG PR_RECIPIENT_TRACKSTATUS = 0x5FFF0003;
constexpr ULONG kOrganizerFlag = 0x2;
constexpr size_t kLocationCap = 63;
constexpr size_t kCnNameCap = 128;
constexpr int kTargetTakesNoNthAnyDay = 5;  // the target system that cannot take "n-th day" series

// Day masks of monthly series on the n-th day, weekday or weekend day.
constexpr int kAnyDay = 127, kWeekday = 62, kWeekendDay = 65;

ULONG kCalendarColumnTags[] = {PR_ENTRYID,        PR_SUBJECT_W,     PR_BODY_A,   PR_HASATTACH,
                       PR_SENDER_NAME_W,  PR_INTERNET_CPID, PR_MESSAGE_CLASS_A, PR_IMPORTANCE,
                       PR_MARKER_A,       PR_SENDER_EMAIL_ADDRESS_W, PR_SENSITIVITY};

const SPropTagArray& CalendarColumns() {
    static const SPropTagArray columns{static_cast<ULONG>(std::size(kCalendarColumnTags)), kCalendarColumnTags};
    return columns;
}

// The named properties of an appointment, in the order they are asked.
enum Named : ULONG {
    kStart, kEnd, kLocation, kSubType, kRecurrenceType, kPrivate, kBusy, kRecurrence, kReminderSet,
    kReminderDelta, kRecurring, kZoneStruct, kStartZone, kEndZone, kSeriesZone, kZoneText, kCleanObjectId,
    kObjectId,
};
const std::vector<NamedId>& AppointmentNames() {
    static const std::vector<NamedId> names = {
        {&PsetidAppointment, 0x820D, PT_UNSPECIFIED}, {&PsetidAppointment, 0x820E, PT_UNSPECIFIED},
        {&PsetidAppointment, 0x8208, PT_UNICODE},     {&PsetidAppointment, 0x8215, PT_UNSPECIFIED},
        {&PsetidAppointment, 0x8231, PT_UNSPECIFIED}, {&PsetidCommon, 0x8506, PT_UNSPECIFIED},
        {&PsetidAppointment, 0x8205, PT_UNSPECIFIED}, {&PsetidAppointment, 0x8216, PT_UNSPECIFIED},
        {&PsetidCommon, 0x8503, PT_UNSPECIFIED},      {&PsetidCommon, 0x8501, PT_UNSPECIFIED},
        {&PsetidAppointment, 0x8223, PT_UNSPECIFIED}, {&PsetidAppointment, 0x8233, PT_BINARY},
        {&PsetidAppointment, 0x825E, PT_BINARY},      {&PsetidAppointment, 0x825F, PT_BINARY},
        {&PsetidAppointment, 0x8260, PT_BINARY},     {&PsetidAppointment, 0x8234, PT_UNSPECIFIED},
        {&PsetidMeeting, 0x0023, PT_BINARY},          {&PsetidMeeting, 0x0003, PT_BINARY},
    };
    return names;
}

// A present value of the index, or null (missing or an error).
const SPropValue* EntryValue(const SPropValue* values, ULONG count, ULONG i) {
    return values && i < count && PROP_TYPE(values[i].ulPropTag) != PT_ERROR ? &values[i] : nullptr;
}

const SBinary* Binary(const SPropValue* values, ULONG count, ULONG i) {
    const SPropValue* v = EntryValue(values, count, i);
    return v && PROP_TYPE(v->ulPropTag) == PT_BINARY ? &v->Value.bin : nullptr;
}

// The item's zones: its series' zone structure or definition and the
// definitions of the zones its start and end were given in; each stands in
// for a missing one. The name is the Windows zone id of the series'
// definition, else of the start's.
struct ItemZones {
    ItemZone series, start, end;
    std::string name;
    std::string text;  // the series' zone description, when the item has one
};
ItemZones ZonesOf(const SPropValue* v, ULONG count, int year) {
    ItemZones zones;
    ItemZone seriesDefinition;
    if (const SBinary* b = Binary(v, count, kStartZone)) zones.start.ReadDefinition(b->lpb, b->cb, year);
    if (const SBinary* b = Binary(v, count, kEndZone)) zones.end.ReadDefinition(b->lpb, b->cb, year);
    if (const SBinary* b = Binary(v, count, kSeriesZone)) seriesDefinition.ReadDefinition(b->lpb, b->cb, year);
    if (const SBinary* b = Binary(v, count, kZoneStruct)) zones.series.ReadStruct(b->lpb, b->cb);
    if (!zones.series.HasStruct()) zones.series = seriesDefinition.HasStruct() ? seriesDefinition : zones.start;
    if (!zones.start.HasStruct()) zones.start = zones.series;
    if (!zones.end.HasStruct()) zones.end = zones.start;
    zones.name = seriesDefinition.KeyName().empty() ? zones.start.KeyName() : seriesDefinition.KeyName();
    // Writers before zone definitions named a series' zone by its
    // description alone ("(GMT-05:00) Eastern Time (US & Canada)").
    if (const SPropValue* p = EntryValue(v, count, kZoneText)) zones.text = PropText(*p);
    if (zones.name.empty()) zones.name = ZoneKeyOfDisplay(zones.text);
    return zones;
}

// A timed series repeats on the wall clock of its zone: the record takes
// that zone, so the expansion and the writers that keep a rule place the
// occurrences on the series' days and hours rather than the job's. A zone
// whose name the system does not know (a zone a user or a calendar file
// defined) is given by the rules the item stores, under its name or else
// its description.
void GiveSeriesZone(mdat* r, const ItemZones& zones, int year) {
    if (!zones.series.HasStruct()) return;
    if (!zones.name.empty() && com_GetTZInfo(zones.name.c_str(), nullptr, nullptr, nullptr, &r->StartDate)) {
        zones.series.FillRecord(*r, zones.name, year);
        return;
    }
    const std::string base = zones.name.empty() ? zones.text : zones.name;
    if (base.empty()) return;
    zones.series.FillRecord(*r, base, year);
    WindowsZoneInfo zone{};
    char rule[sizeof r->TimeZoneName] = "";
    if (!RecordZoneInfo(*r, zone) ||
        !com_DefineRuleZone(base.c_str(), zone.Bias, zone.DaylightBias, &r->TZStdDate,
                            com_DateIsNull(&r->TZDstDate) ? nullptr : &r->TZDstDate, rule, sizeof rule)) {
        // A zone no rule describes stays the job's, as before.
        *r->TimeZoneName = '\0';
        return;
    }
    com_strncpy(r->TimeZoneName, rule, sizeof r->TimeZoneName - 1);
}

// A whole-day entry holds the midnights of its days in its own zone, and
// the writers take whole days on the job's clock (docs/reliability.md): a
// date moves to the job's midnight of the day it has in the item's zone
// (its nearest midnight there, so a zone rule changed since by an hour
// keeps the day). The days are then the item's wherever the job runs.
void OntoJobMidnight(FILETIME* date, const ItemZone& zone) {
    if (com_DateIsNull(date)) return;
    constexpr int64_t kDayMinutes = 1440;
    const int64_t local = zone.ToLocal(FileTimeToMinutes(*date, false));
    const int64_t midnight = (local + kDayMinutes / 2) / kDayMinutes * kDayMinutes;
    if (midnight <= 0 || midnight > UINT32_MAX) return;
    const FILETIME wall = MinutesToFileTime(static_cast<uint32_t>(midnight));
    com_LocalToTime(&wall, date);
}

void WholeDaysOntoJobClock(mdat* r, const ItemZones& zones) {
    if (!zones.start.HasStruct()) return;  // days of an unknown zone: taken as they are
    OntoJobMidnight(&r->StartDate, zones.start);
    OntoJobMidnight(&r->EndDate, zones.end);
    // The end, the last minute of the last day, as the last minute before
    // the job's midnight after that day.
    if (!com_DateIsNull(&r->RecurEnd)) {
        com_OffsetFileTimeVal(&r->RecurEnd, 1);
        OntoJobMidnight(&r->RecurEnd, zones.series);
        com_OffsetFileTimeVal(&r->RecurEnd, -1);
    }
    for (int b = 0; b < r->breakouts; ++b) {
        mdat_breakout& breakout = *r->BreakoutList[b];
        OntoJobMidnight(&breakout.BoOrig, zones.series);
        // An occurrence moved to a time of day keeps its instants.
        if (breakout.BoType == BO_CHANGED &&
            !IsWholeDaysOfWall(zones.series.ToLocal(FileTimeToMinutes(breakout.BoStart, false)),
                               zones.series.ToLocal(FileTimeToMinutes(breakout.BoEnd, false))))
            continue;
        OntoJobMidnight(&breakout.BoStart, zones.series);
        OntoJobMidnight(&breakout.BoEnd, zones.series);
    }
}

// The entry's UID, from its Global Object ID (the clean one, the same for a
// series and its occurrences): the UNID and the Message-ID the calendar
// writers give as UID.
void ReadUid(const SPropValue* v, ULONG count, mdat* r) {
    const SBinary* id = Binary(v, count, kCleanObjectId);
    if (!id) id = Binary(v, count, kObjectId);
    if (!id) return;
    const std::string uid = UidOfGlobalObjectId(std::string(reinterpret_cast<const char*>(id->lpb), id->cb));
    if (uid.empty()) return;
    com_strncpy(r->UNID, uid.c_str(), sizeof r->UNID - 1);
    com_strncpy(r->MessageId, uid.c_str(), sizeof r->MessageId - 1);
}

LONG LongValue(const SPropValue* v) {
    if (!v) return 0;
    return PROP_TYPE(v->ulPropTag) == PT_BOOLEAN ? (v->Value.b ? 1 : 0) : v->Value.l;
}

// The appointment's named properties into the record; false when they could
// not be read.
bool ReadAppointmentFields(IMessage* message, mdat* r) {
    r->ApptType = APPT_APPOINTMENT;
    ULONG count = 0;
    HRESULT result = S_OK;
    MapiProps held = ReadById(message, AppointmentNames(), &count, &result);
    if (!held) {
        com_Log("VL Warning: Cannot obtain named properties (3): %lu", static_cast<unsigned long>(result));
        return false;
    }
    const SPropValue* v = held.get();
    if (const SPropValue* p = EntryValue(v, count, kStart); p && PROP_TYPE(p->ulPropTag) == PT_SYSTIME)
        r->StartDate = p->Value.ft;
    if (const SPropValue* p = EntryValue(v, count, kEnd); p && PROP_TYPE(p->ulPropTag) == PT_SYSTIME)
        r->EndDate = p->Value.ft;
    if (const SPropValue* p = EntryValue(v, count, kLocation))
        com_strncpy(r->Location, PropText(*p).c_str(), kLocationCap);
    const bool allDay = LongValue(EntryValue(v, count, kSubType)) != 0;
    if (allDay) {
        r->ApptType = APPT_ALLDAY;
        r->AllDay = 1;
    }
    if (const SPropValue* p = EntryValue(v, count, kPrivate)) r->Private = LongValue(p) != 0 ? 1 : 0;
    if (const SPropValue* p = EntryValue(v, count, kBusy)) r->freetime = static_cast<short>(std::min<LONG>(LongValue(p), FREE_BUSY));
    const int year = YearOfMinutes(FileTimeToMinutes(r->StartDate, false));
    ItemZones zones = ZonesOf(v, count, year);
    if (LongValue(EntryValue(v, count, kRecurring)) != 0 || LongValue(EntryValue(v, count, kRecurrenceType)) != 0) {
        const SPropValue* p = EntryValue(v, count, kRecurrence);
        if (p && PROP_TYPE(p->ulPropTag) == PT_BINARY && p->Value.bin.cb > 0)
            zones.series = ReadRecurrencePattern(p->Value.bin.lpb, p->Value.bin.cb, r, zones.series);
        else r->Recur_Type = RECUR_NONE;
    }
    // Outlook keeps a lead (15 minutes) on entries without a reminder too:
    // only a set reminder's lead is the entry's.
    if (const SPropValue* p = EntryValue(v, count, kReminderSet)) r->Reminder = LongValue(p) == 1 ? 1 : 0;
    if (const SPropValue* p = EntryValue(v, count, kReminderDelta); p && r->Reminder) r->Reminder_Period = LongValue(p);
    ReadUid(v, count, r);
    if (r->nrecip > 0) r->ApptType = APPT_MEETING;
    if (allDay) {
        r->ApptType = APPT_ALLDAY;
        WholeDaysOntoJobClock(r, zones);
    } else if (r->Recur_Type != RECUR_NONE) {
        GiveSeriesZone(r, zones, year);
    }
    return true;
}

bool IsAppointmentClass(const std::string& cls) {
    return StartsWithNoCase(cls, "IPM.schedule") || StartsWithNoCase(cls, "IPM.appointment");
}

// Whether the target takes the series as one item: target system 5 cannot
// take monthly series on the n-th day, weekday or weekend day.
bool MustExpand(const mdat& r, int targetSystem) {
    if (Settings().upcomingRule) return true;
    const bool anyDay = r.DaysOfWeek == kAnyDay || r.DaysOfWeek == kWeekday || r.DaysOfWeek == kWeekendDay;
    if (targetSystem == kTargetTakesNoNthAnyDay && r.Recur_Type == RECUR_MONTHLY_NTH && anyDay) {
        com_Log("VL Warning: unable to convert monthly recurring calendar entry, expanded instead");
        return true;
    }
    return false;
}

int LocalWeekday(const FILETIME& utc) {
    FILETIME local{};
    com_TimeToLocal(&utc, &local);
    return WeekdayOfMinutes(FileTimeToMinutes(local, false));
}

bool Earlier(const FILETIME& a, const FILETIME& b) {
    return (static_cast<uint64_t>(a.dwHighDateTime) << 32 | a.dwLowDateTime) <
           (static_cast<uint64_t>(b.dwHighDateTime) << 32 | b.dwLowDateTime);
}

struct CalendarRun {
    FolderRun& run;
    IMsgStore* store;
    int targetSystem;
    FILETIME began;       // the time the folder began: "upcoming only" leaves out what ended before
    int expanded = 0;     // the occurrences com_ExpandRecur handed on
    bool stop = false;    // the job asked to stop
};

// The status the filters give the read item; 0 when it goes on.
int EntryFilterStatus(CalendarRun& c, const std::string& cls, bool marked) {
    mdat* r = c.run.Record;
    if (Session().upcomingOnly && r->Recur_Type == RECUR_NONE && Earlier(r->StartDate, c.began)) {
        com_Log("VL Warning: calendar entry is in the past");
        return ITEM_OUT_OF_RANGE;
    }
    if (!IsAppointmentClass(cls)) {
        com_Log("VL Warning: non-Appointment skipped");
        return ITEM_SKIPPED;
    }
    r->ObjectType = OBJ_APPT;
    if (com_MsgIsDuplicate(r, c.run.WorkDir, DUP_ASK, "Calendar")) return ITEM_DUPLICATE;
    if (!com_Check_MaxCalDate(&r->StartDate)) return ITEM_OUT_OF_RANGE;
    return MarkerStatus(marked);
}

// Hands the item on; its status.
int Output(CalendarRun& c) {
    mdat* r = c.run.Record;
    com_OffsetFileTime(&r->StartDate);
    com_OffsetFileTime(&r->EndDate);
    com_AddrCharConvert(r);
    com_AddressTranslate(r);
    if (r->Recur_Type != RECUR_NONE && MustExpand(*r, c.targetSystem)) {
        if (com_AttachSize(r, c.run.WorkDir, 0, Settings().maxAttachSize) == -1) return ITEM_SKIPPED;
        const int answer = com_ExpandRecur(r, c.run.OutputMsg, Session().upcomingOnly ? 1 : 0, &c.expanded,
                                           LocalWeekday(r->StartDate), c.run.WorkDir);
        c.stop = answer == OUTPUT_STOP_JOB;
        return ITEM_CONVERTED;
    }
    r->ObjectType = OBJ_APPT;
    return HandOn(c.run, "Calendar", c.expanded, &c.stop);
}

// One row; false when the folder ends.
bool ReadAppointment(CalendarRun& c, const SRow& row) {
    FolderRun& run = c.run;
    mdat* r = run.Record;
    com_ResetObject(r);
    if (const SPropValue* v = RowValue(row, PR_INTERNET_CPID)) r->CodePage = v->Value.l;
    const SPropValue* classValue = RowValue(row, PR_MESSAGE_CLASS_A);
    const std::string cls = classValue ? PropText(*classValue) : "";
    if (const SPropValue* v = RowValue(row, PR_SUBJECT_W)) com_strncpy(r->ApptTitle, PropText(*v).c_str(), sizeof r->ApptTitle - 1);
    if (const SPropValue* v = RowValue(row, PR_SENDER_NAME_W)) com_strncpy(r->Organizer, PropText(*v).c_str(), sizeof r->Organizer - 1);
    if (const SPropValue* v = RowValue(row, PR_SENDER_EMAIL_ADDRESS_W))
        com_strncpy(r->OrganizerEmail, PropText(*v).c_str(), sizeof r->OrganizerEmail - 1);
    // Other systems' calendars take the importance as the priority: both are
    // kept, normal unless the item says otherwise.
    r->Importance = ImportanceOfProp(RowValue(row, PR_IMPORTANCE));
    r->Priority = r->Importance;
    if (const SPropValue* v = RowValue(row, PR_SENSITIVITY); v && v->Value.l == 2) r->Private = 1;
    const SPropValue* marker = RowValue(row, PR_MARKER_A);
    const bool marked = marker && strcasecmp(PropText(*marker).c_str(), "via VL") == 0;
    const SPropValue* entryId = RowValue(row, PR_ENTRYID);
    if (!entryId) {
        com_Log("VL Warning: Calendar entry id not found!");
        return ReportItem(run, ITEM_SKIPPED);
    }
    MapiRef<IMessage> message = OpenRowMessage(c.store, &entryId->Value.bin);
    if (!message) return ReportItem(run, ITEM_SKIPPED);

    HiddenExceptionTimes().clear();
    if (MayHaveAttachments(RowValue(row, PR_HASATTACH))) ReadAttachments(r, message.get(), run.WorkDir, false, true);
    r->IsOrganizer = IsUserOrganizer(message.get(), r) ? 1 : 0;
    if (ReadNotesBody(r, message.get(), run.WorkDir, "E") == NotesResult::kWriteFailed ||
        !ReadAppointmentFields(message.get(), r))
        return ReportItem(run, ITEM_SKIPPED);
    if (Settings().logSubjects) {
        char start[64] = "";
        com_FileTimeToText(&r->StartDate, start, sizeof start);
        com_Log("Outlook calendar entry: %s at %s", r->ApptTitle, start);
    }
    if (Settings().d227 && com_FTDifference(&r->StartDate, &r->EndDate) / 60 == 24) r->AllDay = 1;
    ReadCategories(message.get(), r);
    message.reset();

    int status = EntryFilterStatus(c, cls, marked);
    if (status == ITEM_CONVERTED) {
        status = Output(c);
        if (status == ITEM_CONVERTED) ++run.ItemCount;
    }
    return ReportItem(run, status) && !c.stop;
}

// The user's name is the text after the second "CN=" of an X.500 address,
// up to the next '/'.
std::string LastCnName(const std::string& address) {
    const char* first = com_FindNoCase(address.c_str(), "CN=", 0);
    const char* second = first ? com_FindNoCase(first + 3, "CN=", 0) : nullptr;
    if (!second) return "";
    std::string name(second + 3);
    name = name.substr(0, name.find('/'));
    return name.substr(0, kCnNameCap);
}

}  // namespace

bool IsUserOrganizer(IMessage* Message, mdat* Record) {
    IMAPITable* raw = nullptr;
    if (Message->GetRecipientTable(0, &raw) != S_OK) return false;
    MapiRef<IMAPITable> table(raw);
    ULONG tags[] = {PR_DISPLAY_NAME_W, PR_RECIPIENT_FLAGS, PR_EMAIL_ADDRESS_W, PR_ADDRTYPE_A,
                    PR_OBJECT_TYPE,    PR_DISPLAY_TYPE,    PR_REPORT_TIME,     PR_SMTP_ADDRESS_W,
                    PR_RECIPIENT_TYPE, PR_RECIPIENT_TRACKSTATUS};
    SPropTagArray columns{static_cast<ULONG>(std::size(tags)), tags};
    SRowSet* rawRows = nullptr;
    if (HrQueryAllRows(table.get(), &columns, nullptr, nullptr, 0, &rawRows) != S_OK) return false;
    MapiRows rows(rawRows);
    const std::string& user = Settings().organizer;
    bool isUser = false;
    for (ULONG i = 0; rows && i < rows->cRows; ++i) {
        const SRow& row = rows->aRow[i];
        auto text = [&](ULONG tag) {
            const SPropValue* v = RowValue(row, tag);
            return v ? PropText(*v) : std::string();
        };
        const std::string name = text(PR_DISPLAY_NAME_W);
        const SPropValue* flags = RowValue(row, PR_RECIPIENT_FLAGS);
        const bool organizer = flags && (static_cast<ULONG>(flags->Value.l) & kOrganizerFlag);
        std::string address = text(PR_SMTP_ADDRESS_W);
        if (address.empty()) address = text(PR_EMAIL_ADDRESS_W);
        if (address.empty()) address = name;
        const SPropValue* role = RowValue(row, PR_RECIPIENT_TYPE);
        const SPropValue* track = RowValue(row, PR_RECIPIENT_TRACKSTATUS);
        mdat_recip* added =
            AddRecipient(Record, organizer ? RECIP_ORGANIZER : RecipTypeOfRole(role ? role->Value.l : MAPI_TO), name,
                         address);
        if (added && track) added->RecipStatus = ResponseOfTrack(track->Value.l);
        if (organizer && !user.empty() &&
            (strcasecmp(address.c_str(), user.c_str()) == 0 || strcasecmp(LastCnName(address).c_str(), user.c_str()) == 0))
            isUser = true;
    }
    return isUser;
}

void ReadCalendarFolder(FolderRun& run, const FolderRecord& Folder, IMsgStore* Store) {
    char unused[16] = "";
    CalendarRun c{run, Store, com_GetGlobal(GLOBAL_CONVERTTO, unused, sizeof unused), mapi::Now()};
    ReadClassFolderRows(Folder, Store, CalendarColumns(), "calendar",
                        [&](const SRow& row) { return ReadAppointment(c, row); });
}
