#include "notes_task_reader.h"

#include "codec_options.h"
#include "notes/notes_api.h"
#include "notes_cal_dates.h"
#include "notes_cal_reader.h"
#include "notes_cal_series.h"
#include "notes_entry_parts.h"
#include "notes_log.h"
#include "notes_scanview.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>

#include <vector>

namespace {

constexpr int kMinutesPerYear = 525600;
constexpr int kKeepAliveEvery = 11;

// A time value in UTC, as the record's dates are (a value without time of
// day at 12:00 of its day, which keeps the day in the writers' zones). A
// timed value is its instant whatever zone it names: the occurrence dates
// of a repeating to-do are kept in UTC, in daylight time or not.
void TaskTime(const notes::TIMEDATE& Time, FILETIME* Out) {
    if (Time.Innards[0] != notes::ALLDAY) {
        notes::TIMEDATE utc = Time;
        utc.Innards[1] &= 0x00FFFFFF;
        *Out = FILETIME{};
        PartsToFileTime(SplitTime(utc, true), Out);
        return;
    }
    TimeDateToFileTime(Time, "", nullptr, Out);
    if (!com_DateIsNull(Out)) com_OffsetFileTimeVal(Out, ClientBias());
}

// A time item in UTC; false when absent, out of range, or (WithTime)
// without time of day.
bool TaskDate(notes::NOTEHANDLE Note, const char* Item, bool WithTime, FILETIME* Out) {
    notes::TIMEDATE t{};
    if (!notes::ItemTimeRead(Note, Item, &t)) return false;
    if (WithTime && t.Innards[0] == notes::ALLDAY) return false;
    TaskTime(t, Out);
    return !com_DateIsNull(Out);
}

// The reminder the task writer stores: "$AlarmOffset" minutes from the due
// date (before it when negative), set while "$Alarm" is 1.
void ReadTaskAlarm(mdat* r, notes::NOTEHANDLE Note) {
    double alarm = 0, offset = 0;
    if (!notes::ItemNumberRead(Note, "$Alarm", &alarm) || alarm != 1) return;
    if (!notes::ItemNumberRead(Note, "$AlarmOffset", &offset) || com_DateIsNull(&r->EndDate)) return;
    r->ReminderTime = r->EndDate;
    com_OffsetFileTimeVal(&r->ReminderTime, static_cast<int>(offset));
    r->Reminder = 1;
}

void ReadTaskFields(mdat* r, notes::NOTEHANDLE Note) {
    CopyField(r->ApptTitle, sizeof r->ApptTitle, NoteText(Note, "Subject", 255));
    CopyField(r->Categories, sizeof r->Categories, ExpandCategoryCodes(NoteListText(Note, "Categories", ';', 256)));
    r->ApptType = APPT_TODO;
    double state = 0;
    notes::ItemNumberRead(Note, "DueState", &state);
    if (state < 2) r->entry_type = TASK_IN_PROGRESS, r->percent = 50;
    else if (state == 2) r->entry_type = TASK_NOT_STARTED, r->percent = 0;
    else r->entry_type = TASK_COMPLETE, r->percent = 100;
    const int importance = NoteNumberText(Note, "Importance", 2);
    r->Priority = importance == 99 || importance == 3 ? PRIORITY_LOW : importance == 1 ? PRIORITY_URGENT : PRIORITY_NORMAL;
    r->Importance = r->Priority;
    if (!TaskDate(Note, "StartDateTime", false, &r->StartDate) && !TaskDate(Note, "StartDate", false, &r->StartDate) &&
        !(!gNotes.d152 && TaskDate(Note, "CalendarDateTime", false, &r->StartDate)))
        r->StartDate = FILETIME{};
    if (!TaskDate(Note, "DueDateTime", true, &r->EndDate) && !TaskDate(Note, "DueDate", true, &r->EndDate)) {
        com_Log("VL Info: No due time found: %s", r->ApptTitle);
        if (!gNotes.d152 && !com_DateIsNull(&r->StartDate)) {
            r->EndDate = r->StartDate;
            com_OffsetFileTimeVal(&r->EndDate, kMinutesPerYear);
        }
    }
    if (!TaskDate(Note, "CompletedDateTime", false, &r->CompleteDate)) r->CompleteDate = FILETIME{};
    ReadTaskAlarm(r, Note);
    if (gLogSubject) {
        char due[64] = "", done[64] = "";
        com_FileTimeToText(&r->EndDate, due, sizeof due);
        com_FileTimeToText(&r->CompleteDate, done, sizeof done);
        com_Log("Task entry: %s, due date=%s, complete date=%s, percent=%d", r->ApptTitle, due, done, r->percent);
    }
}

// One task per listed instance, each asked and marked as migrated on its
// own, so that a second run writes none of them again.
int HandOnInstances(mdat* r, const char* WorkDir, notes::NOTEHANDLE Note, OutputMsgProc OutputMsg,
                    StatusMsgProc StatusMsg) {
    std::vector<notes::TIMEDATE> starts, ends;
    if (!ReadDateList(Note, "RepeatDates", &starts) && !ReadDateList(Note, "RepeatInstanceDates", &starts)) return 0;
    ReadDateList(Note, "RepeatEndDates", &ends);
    int written = 0;
    for (size_t i = 0; i < starts.size() && static_cast<int>(i) < gNotes.maxRecurDays; ++i) {
        TaskTime(starts[i], &r->StartDate);
        r->EndDate = r->StartDate;
        if (i < ends.size()) TaskTime(ends[i], &r->EndDate);
        r->ObjectType = OBJ_TASK;
        ConvertRecordText(r, WorkDir);
        const int result = OutputEntry(r, WorkDir, OutputMsg, "Task", false);
        if (result == ENTRY_STOP_JOB) return result;
        if (result == 1) ++written;
        if ((i + 1) % kKeepAliveEvery == 0) {
            int a = 0, b = 0, stop = 0;
            StatusMsg(nullptr, "keepalive", 0, &a, &b, &stop);
        }
    }
    if (starts.size() > static_cast<size_t>(gNotes.maxRecurDays))
        com_Log("VL Warning: task '%s': %d instances past %d not converted", r->ApptTitle,
                static_cast<int>(starts.size()) - gNotes.maxRecurDays, gNotes.maxRecurDays);
    return written > 0 ? 1 : 0;
}

}  // namespace

int ReadNotesTask(mdat* r, const char* WorkDir, notes::NOTEID Id, OutputMsgProc OutputMsg, StatusMsgProc StatusMsg) {
    notes::NOTEHANDLE handle = OpenEntryNote(Id);
    if (!handle) return 0;
    NoteCloser note{handle};
    ReadTaskFields(r, handle);
    bool expand = false;
    if (NoteText(handle, "Repeats", 8).compare(0, 1, "1") == 0) {
        const std::string seriesId = NoteText(handle, "ApptUNID", 60);
        if (FindRepeatSeries(seriesId)) return 0;
        // Converted all the same; only a later note of the series is not
        // known as met.
        if (!AddRepeatSeries(seriesId, 0))
            com_Log("VL Warning: repeating task '%s' not remembered, too many repeating tasks", r->ApptTitle);
        expand = !gNotes.d118;
    }
    bool opened = true;
    const std::string description = BodyDescription(handle, WorkDir, "taskbody.tmp", "", &opened);
    if (!opened) com_Log("VL Warning: Cannot open task body file");
    if (!description.empty()) WriteDescription(r, description, WorkDir);
    AddExportedRtfPart(r, WorkDir, handle, "temp.rtf");
    AddNoteAttachments(r, WorkDir, handle);
    CopyField(r->UNID, sizeof r->UNID, OriginatorText(handle));
    if (gNotes.d305 && notes::ItemIsPresent(handle, "$Conflict")) {
        NOTES_DEBUG("debug: task skipped due to conflict");
        com_Log("VL Info: conflict document %s skipped (/D305): %s", r->UNID, r->ApptTitle);
        return 0;
    }
    r->ObjectType = OBJ_TASK;
    // Out of range or migrated before: released through velcore, which
    // removes its part files and elements, before the record is cleared.
    if (!com_Check_MaxTaskDate(&r->StartDate)) {
        com_Deallocate_All(r, WorkDir);
        return 0;
    }
    if (expand) return HandOnInstances(r, WorkDir, handle, OutputMsg, StatusMsg);
    ConvertRecordText(r, WorkDir);
    return OutputEntry(r, WorkDir, OutputMsg, "Task", false);
}

int ConvertNotesTasks(int, mdat* Record, OutputMsgProc OutputMsg, int, const char* WorkDir, int* ItemCount,
                      StatusMsgProc StatusMsg) {
    com_ResetObject(Record);
    const int converted = scanview(Record, "$ToDo", WorkDir, READ_TASK, StatusMsg, OutputMsg);
    if (ItemCount) *ItemCount = converted;
    FreeRepeatSeries();
    return 0;
}
