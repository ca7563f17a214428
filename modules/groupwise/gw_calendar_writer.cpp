#include "gw_calendar_writer.h"

#include "filetime_ticks.h"
#include "gw_dates.h"
#include "gw_folder_list.h"
#include "gw_item_keys.h"
#include "gw_item_text.h"
#include "gw_mail_writer.h"
#include "gw_recipient_writer.h"
#include "gw_session.h"
#include "gw_settings.h"
#include "module.h"
#include "velcore.h"
#include "velcore_intl.h"
#include "whole_days.h"

#include <strings.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr size_t kCalendarNotesBufferBytes = 32768;
constexpr size_t kNotesUnitsMax = kCalendarNotesBufferBytes / 2 - 1;
constexpr long kBoxTypeDraft = 3, kBoxTypeInvitation = 4;
constexpr double kMinutesPerDay = 1440.0;

// Adds a new item of ClassName to the opened calendar folder, as Iid, its
// key partial until Settle; an item that is not one is deleted again.
template <class T>
bool AddItem(const char* ClassName, long BoxType, const std::string& Key, const com::IID& Iid, Ref<T>* Item) {
    gw::IGWMessages* messages = Session().calendarMessages.p;
    if (!messages) return false;
    Ref<com::IDispatch> added;
    if (com::Failed(messages->Add(TextArg(ClassName).v, I4Arg(BoxType).v, KeyArg(PartialItemKey(Key)).v, &added.p)) ||
        !added)
        return false;
    if (com::Succeeded(com::Query(added.p, Iid, &Item->p))) return true;
    Ref<gw::IGWMessage> message;
    if (com::Failed(com::Query(added.p, gw::IID_IGWMessage, &message.p)) || com::Failed(message->Delete()))
        com_Log("VL Warning: Unable to delete the half-written item %s", ClassName);
    return false;
}

// The organizer's text: the record's, else the mailbox owner's name.
std::string Organizer(const mdat* Record) {
    return Record->Organizer[0] ? Record->Organizer : Session().ownerName;
}

// The subject, the notes and the attachments, the same on appointments and
// tasks.
int FillTextsAndParts(gw::IGWMessage* Item, mdat* Record, const char* WorkDir, const com::CivilTime* Start,
                      bool KeepPartFiles = false) {
    com::HRESULT hr = PutItemText(Item, ItemText::Subject, GwWriteText(Record->ApptTitle, kGwNameUnitsMax));
    if (com::Failed(hr)) {
        if (hr != com::E_POINTER) com_Log("VL Warning: unable to obtain Subject interface");
        return GWITEM_NO_TEXT;
    }
    std::vector<char> notes(kCalendarNotesBufferBytes);
    const int length = com_ReadNotes(Record, notes.data(), notes.size(), WorkDir);
    hr = PutItemText(Item, ItemText::Body,
                     GwWriteText(std::string_view(notes.data(), length > 0 ? length : 0), kNotesUnitsMax));
    if (com::Failed(hr)) {
        if (hr != com::E_POINTER) com_Log("VL Warning: unable to obtain body text interface");
        return GWITEM_NO_TEXT;
    }
    DebugLine("debug: at com_MDATLinear");
    return AttachGwParts(Item, Record, WorkDir, Start, KeepPartFiles) == GWSEND_OK ? GWITEM_OK : GWITEM_NO_ATTACHMENTS;
}

// The dates of an item as the client keeps them. A whole-day entry runs
// from the local midnight of its first day for as many days as it lasts on
// the job's clock (WholeDaySpanOf), one at least.
struct ItemDates {
    com::DATE start = 0, end = 0;
    bool hasStart = false, hasEnd = false;
    com::CivilTime startParts{};
};

ItemDates DatesOf(const mdat* Record, bool WholeDays) {
    ItemDates d;
    com::CivilTime endParts{};
    d.hasStart = ToGWDate(Record->StartDate, &d.start, &d.startParts);
    d.hasEnd = ToGWDate(Record->EndDate, &d.end, &endParts);
    if (WholeDays && d.hasStart) {
        const WholeDaySpan span = WholeDaySpanOf(Record->StartDate, d.hasEnd ? Record->EndDate : Record->StartDate);
        d.start = WallDayOf(span.firstDay);
        d.end = d.start + static_cast<double>(span.days);
        d.hasEnd = true;
    }
    return d;
}

// The series com_ExpandRecur is handing on, one occurrence at a time.
struct SeriesWrite {
    const char* workDir = "";
    std::string key;
    int answer = GWITEM_OK;
    int written = 0;
    FILETIME lastStart{};  // of the last occurrence handed on
    // The starts of the changed occurrences of a whole-day series moved to a
    // time of day, which are written timed.
    std::set<uint64_t> timedStarts;
};
SeriesWrite* gSeries = nullptr;

int FillAppointment(gw::IGWAppointment* Appt, mdat* Record, const char* WorkDir, bool KeepPartFiles) {
    if (Record->nrecip > 0 && !AddGwRecipients(Appt, Record, GwRecipientRoles::InviteAllAsTo)) return GWITEM_NOT_MADE;
    PutFromText(Appt, Organizer(Record));
    com::Bstr place(com::SysAllocString(GwWriteText(Record->Location, kGwNameUnitsMax).c_str()));
    Appt->put_Place(place.p);
    if (Settings().debug) {
        com_LogFileTime("Start Date", &Record->StartDate);
        com_LogFileTime("End Date", &Record->EndDate);
    }
    const bool timed = gSeries && gSeries->timedStarts.count(FileTimeTicks(Record->StartDate));
    const ItemDates d = DatesOf(Record, IsWholeDay(*Record) && !timed);
    if ((d.hasStart && com::Failed(Appt->put_StartDate(d.start))) || (d.hasEnd && com::Failed(Appt->put_EndDate(d.end)))) {
        com_Log("VL Warning: unable to set the dates of %s", Record->ApptTitle);
        return GWITEM_NOT_MADE;
    }
    if (com::Failed(Appt->put_Priority(GwPriorityOf(*Record)))) {
        com_Log("VL Warning: unable to set the priority of %s", Record->ApptTitle);
        return GWITEM_NOT_MADE;
    }
    // The reminder goes off its lead of minutes before the start, on the
    // client's clock as the start is; none leaves the alarm date zero.
    const com::DATE alarm =
        Record->Reminder && d.hasStart ? d.start - static_cast<double>(Record->Reminder_Period) / kMinutesPerDay : 0;
    if (com::Failed(Appt->put_AlarmDate(alarm))) {
        com_Log("VL Warning: unable to set the alarm of %s", Record->ApptTitle);
        return GWITEM_NOT_MADE;
    }
    return FillTextsAndParts(Appt, Record, WorkDir, d.hasStart ? &d.startParts : nullptr, KeepPartFiles);
}

// Record priorities as task priority numbers: low 1, urgent 3, else 2.
long TaskPriorityNumber(int Priority) {
    return Priority == PRIORITY_LOW ? 1 : Priority == PRIORITY_URGENT ? 3 : 2;
}

// Readers mark a finished task in one or more of these ways.
bool IsCompleted(const mdat& Record) {
    return Record.entry_type == TASK_COMPLETE || Record.TaskStatus == TASK_COMPLETE + 1 || Record.percent >= 100;
}

int FillTask(gw::IGWTask* Task, mdat* Record, const char* WorkDir) {
    const std::string from = Organizer(Record);
    DebugLine("debug: FromText=" + from);
    PutFromText(Task, from);
    if (Settings().debug) {
        com_LogFileTime("Assigned date", &Record->StartDate);
        com_LogFileTime("Due date", &Record->EndDate);
    }
    ItemDates d = DatesOf(Record, false);
    // A whole-day task has dates, not times: each its own day.
    if (IsWholeDay(*Record)) {
        if (d.hasStart) d.start = NearestLocalDay(Record->StartDate);
        if (d.hasEnd) d.end = NearestLocalDay(Record->EndDate);
    }
    if ((d.hasStart && com::Failed(Task->put_StartDate(d.start))) || (d.hasEnd && com::Failed(Task->put_DueDate(d.end))) ||
        com::Failed(Task->put_TaskPriorityNumber(TaskPriorityNumber(Record->Priority))) ||
        com::Failed(Task->put_Completed(IsCompleted(*Record) ? com::VARIANT_TRUE : com::VARIANT_FALSE))) {
        com_Log("VL Warning: unable to set the dates and state of %s", Record->ApptTitle);
        return GWITEM_NOT_MADE;
    }
    DebugLine("debug: inbound priority=" + std::to_string(Record->Priority) + ", completed=" +
          std::to_string(Record->entry_type) + ", percent=" + std::to_string(Record->percent));
    DebugLine("debug: at BodyText");
    return FillTextsAndParts(Task, Record, WorkDir, d.hasStart ? &d.startParts : nullptr);
}

// Stamps a written item with its source key, or deletes an item a step
// failed on, so a re-run finds nothing half made.
int Settle(gw::IGWMessage* Item, int Answer, const mdat* Record, const std::string& Key) {
    if (Answer == GWITEM_OK && !StampItemKey(Item, Key, &Session().targetKeys)) Answer = GWITEM_NO_KEY;
    if (Answer != GWITEM_OK && com::Failed(Item->Delete()))
        com_Log("VL Warning: Unable to delete the half-written item %s", Record->ApptTitle);
    return Answer;
}

// True for an item an earlier run wrote, which the folder holds by its key.
bool Written(const std::string& Key, const mdat* Record) {
    if (Key.empty() || !Session().targetKeys.count(Key)) return false;
    com_Log("VL Info: %s is in the calendar folder already", Record->ApptTitle);
    return true;
}

int WriteAppointment(mdat* Record, const char* WorkDir, const std::string& Key) {
    if (Written(Key, Record)) return GWITEM_OK;
    DebugLine("debug: at Calendar Add");
    Ref<gw::IGWAppointment> appt;
    if (!AddItem("GW.MESSAGE.APPOINTMENT", Record->nrecip > 0 ? kBoxTypeInvitation : kBoxTypeDraft, Key,
                 gw::IID_IGWAppointment, &appt)) {
        com_Log("VL Warning: unable to obtain Appointment Interface");
        return GWITEM_NOT_MADE;
    }
    // The occurrences of a series share its attachment files.
    return Settle(appt.p, FillAppointment(appt.p, Record, WorkDir, gSeries != nullptr), Record, Key);
}

bool IsSeries(const mdat& Record) { return Record.Recur_Type >= RECUR_YEARLY && Record.Recur_Type <= RECUR_WEEKDAYS; }

// Each occurrence is an item of its own with a key of its own (the series'
// and its place in the series), so a re-run after a failure or a kill
// writes just the occurrences not yet in the folder.
int WriteOccurrence(mdat* Record, const char*, const char*, int Index) {
    SeriesWrite& s = *gSeries;
    const std::string key = s.key.empty() ? s.key : s.key + "#" + std::to_string(Index + 1);
    s.answer = WriteAppointment(Record, s.workDir, key);
    if (s.answer != GWITEM_OK) return OUTPUT_STOP_JOB;
    ++s.written;
    s.lastStart = Record->StartDate;
    return 0;
}

// A series with neither a count nor a last date, which the expansion ends
// two years ahead.
bool HasNoEnd(const mdat& Record) {
    if (Record.EndType == RECUR_END_AFTER) return Record.Occurrences <= 0;
    return Record.EndType != RECUR_END_BY_DATE || com_DateIsNull(&Record.RecurEnd);
}

// The day of an occurrence on the client's clock, as YYYY-MM-DD.
std::string ClientDay(const FILETIME& Start) {
    com::DATE date = 0;
    com::CivilTime day{};
    if (!ToGWDate(Start, &date, &day)) return "an unknown day";
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
    return text;
}

// GroupWise appointments hold no repeat rule: a series goes in as its
// occurrences, on the clock of the series' zone, deleted ones left out and
// changed ones at their own times and with their own title and place.
int WriteSeries(mdat* Record, const char* WorkDir, const std::string& Key) {
    FILETIME probe{};
    if (Record->TimeZoneName[0] && !com_TZFileTimeToLocalFileTime(&Record->StartDate, Record->TimeZoneName, &probe)) {
        com_Log("VL Error: %s repeats in the time zone %s, which is not known; its occurrences are not written",
                Record->ApptTitle, Record->TimeZoneName);
        return GWITEM_NOT_MADE;
    }
    SeriesWrite series;
    series.workDir = WorkDir;
    series.key = Key;
    for (int i = 0; i < Record->breakouts && IsWholeDay(*Record); ++i) {
        const mdat_breakout* b = Record->BreakoutList[i];
        if (b && b->BoType == BO_CHANGED && !IsWholeDayOccurrence(*b)) series.timedStarts.insert(FileTimeTicks(b->BoStart));
    }
    gSeries = &series;
    int count = 0;
    com_ExpandRecur(Record, WriteOccurrence, 0, &count, -1, WorkDir);
    gSeries = nullptr;
    if (series.answer != GWITEM_OK) return series.answer;
    com_Log("VL Info: the series %s was written as %d single appointments", Record->ApptTitle, series.written);
    // The target holds the occurrences only: the series' later ones are not
    // in it.
    if (HasNoEnd(*Record) && series.written > 0)
        com_Log("VL Warning: the series %s has no end; its occurrences were written up to %s only", Record->ApptTitle,
                ClientDay(series.lastStart).c_str());
    return series.answer;
}

}  // namespace

int InitCalendarWrite() {
    const GwSettings& s = Settings();
    GwSession& g = Session();
    com::SafeRelease(g.calendarMessages.p);
    Ref<gw::IGWFolder> folder;
    if (FindGWFolder(s.calendarName, &folder.p, s.calendarNameBySwitch ? 0 : kCalendarFolderType, -1) != 1) {
        com_Log("VL Error: Unable to find the calendar folder %s", s.calendarName.c_str());
        return INITWRITE_FAILED;
    }
    if (com::Failed(OpenAs(gw::IID_IGWMessages, &g.calendarMessages.p,
                           [&](com::IDispatch** o) { return folder->get_Messages(o); }))) {
        com_Log("VL Error: Unable to open the messages of the calendar folder %s", s.calendarName.c_str());
        return INITWRITE_FAILED;
    }
    if (!LearnItemKeys(g.calendarMessages.p, &g.targetKeys)) {
        com_Log("VL Error: Unable to read the items of the calendar folder %s", s.calendarName.c_str());
        return INITWRITE_FAILED;
    }
    return INITWRITE_READY;
}

int gwWriteCal(mdat* Record, const char* WorkDir) {
    com_Log("DebugLine: starting gwWriteCal: %s, ApptType=%d", Record->ApptTitle, Record->ApptType);
    const std::string key = CurrentItemKey();
    const int answer = IsSeries(*Record) ? WriteSeries(Record, WorkDir, key) : WriteAppointment(Record, WorkDir, key);
    DebugLine("debug: end WriteGWCal");
    return answer;
}

int gwWriteTask(mdat* Record, const char* WorkDir) {
    com_Log("DebugLine: starting gwWriteTask: %s", Record->ApptTitle);
    const std::string key = CurrentItemKey();
    if (Written(key, Record)) return GWITEM_OK;
    DebugLine("debug: at Task Add");
    Ref<gw::IGWTask> task;
    if (!AddItem("GW.MESSAGE.TASK", kBoxTypeDraft, key, gw::IID_IGWTask, &task)) {
        com_Log("VL Warning: unable to obtain Task Interface");
        return GWITEM_NOT_MADE;
    }
    DebugLine("debug: done Task Add");
    const int answer = Settle(task.p, FillTask(task.p, Record, WorkDir), Record, key);
    DebugLine("debug: end WriteGWTask");
    return answer;
}
