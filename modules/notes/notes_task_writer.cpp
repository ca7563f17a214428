/*
 * Writes one to-do record as a "Task" note in the session's open database. WriteNotesTask converts
 * the record's text, creates the note and sets its form, subject and importance, returning a
 * distinct code if any of these fails. It then passes the note to the helpers for assignees, body,
 * dates, alarm, repeat and fixed items, and finally stamps the entry key and saves. TaskNote
 * closes the handle on every return, and a saved note's id is remembered and added to the
 * session's read list. TaskAlarmOf and TaskDueState are pure helpers that are also declared in the
 * header.
 */
#include "notes_task_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "notes/notes_api.h"
#include "notes_cal_dates.h"
#include "notes_entry_items.h"
#include "notes_entry_keys.h"
#include "notes_item_writes.h"
#include "notes_entry_parts.h"
#include "notes_html_import.h"
#include "notes_log.h"
#include "notes_save.h"
#include "notes_mail_writer.h"
#include "notes_names_time.h"
#include "notes_recur_writer.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "notes_write_folders.h"
#include "system_time.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace {

// The task's note; closed unsaved unless it was saved.
struct TaskNote {
    notes::NOTEHANDLE note = nullptr;
    // Runs on every return of WriteNotesTask, so an early refusal leaves no open handle; a saved
    // note is closed here as well.
    ~TaskNote() {
        if (note) notes::NSFNoteClose(note);
    }
};


// Local wall-clock parts of a UTC date, daylight time included; false for a
// missing date (local year 1601).
bool LocalParts(const FILETIME& utc, SYSTEMTIME* parts) {
    if (com_DateIsNull(&utc)) return false;
    FILETIME local{};
    com_FileTimeToLocalFileTime(&utc, &local);
    // The daylight bias is added as a positive offset, whatever its sign in the session.
    if (com_DateIsDST(&utc, nullptr)) com_OffsetFileTimeVal(&local, std::abs(gSession.daylightBias));
    *parts = FileTimeToSystemTime(local);
    // A date that lands in 1601 after conversion counts as missing too, besides the null check
    // above.
    return parts->wYear != 1601;
}

// The date item of a UTC date, or an empty text when the date is missing;
// true when a date was written (into *written).
bool SetDateItem(notes::NOTEHANDLE note, const char* item, const FILETIME& utc, notes::TIMEDATE* written) {
    SYSTEMTIME parts{};
    if (!LocalParts(utc, &parts)) {
        SetTextItem(note, item, "");
        return false;
    }
    // The item is built from the UTC value itself; the local parts only decide whether a date
    // exists.
    const notes::TIMEDATE t = NotesTimeFromText(NOTES_TIME_DATETIME, &utc, 0, 0, 0, 0, 0);
    SetTimeItem(note, item, t);
    *written = t;
    return true;
}

// Urgent priority or high importance gives "1", both fields nonzero otherwise gives "2", and
// anything else gives "3". For example, a nonzero non-urgent priority with importance 0 gives "3".
const char* ImportanceOf(const mdat* r) {
    if (r->Priority == PRIORITY_URGENT || r->Importance == IMPORTANCE_HIGH) return "1";
    if (r->Priority && r->Importance) return "2";
    return "3";
}

// Each recipient address is added to all four lists. Null slots are skipped without using up the
// first flag, so the first present recipient also fills AltRequiredNames and AssignedTo. At most
// MAX_RECIPS slots are read.
void WriteAssignees(mdat* r, notes::NOTEHANDLE note) {
    static constexpr const char* kLists[] = {"SendTo", "EnterSendTo", "InetSendTo", "$StorageTo"};
    bool first = true;
    for (int i = 0; i < r->nrecip && i < MAX_RECIPS; ++i) {
        if (!r->RecipList[i]) continue;
        FormatNotesAddress(r, i);
        const std::string address = AddressBuffer();
        for (const char* list : kLists) AddListEntry(note, list, address, first);
        if (first) {
            SetTextItem(note, "AltRequiredNames", address);
            SetTextItem(note, "AssignedTo", address);
            SetTextItem(note, "$ExpandGroups", "3");
        }
        first = false;
    }
}

// Attachments, and the body: the HTML body file through the import
// library, else the notes text.
void WriteTaskBody(mdat* r, notes::NOTEHANDLE note, const char* workDir) {
    // The notes text is read before the parts are attached. When the HTML import fails, the plain
    // notes text is still written as the body.
    const std::string notesText = ReadEntryNotes(r, workDir);
    const std::string htmlBody = AttachFileParts(note, r, workDir);
    if (!htmlBody.empty() && ImportHtmlFile(note, htmlBody, workDir)) return;
    // Lines end in a line feed, CR LF or not: each break is the text's zero
    // byte, as in a contact's comment. The text is whole, or cut where the
    // reading said so.
    SetLinesItem(note, "Body", NotesLines(notesText.c_str(), '\r', '\n', notesText.size()));
}

void WriteTaskDates(mdat* r, notes::NOTEHANDLE note) {
    notes::TIMEDATE last{};
    SetDateItem(note, "StartDateTime", r->StartDate, &last);
    SYSTEMTIME start{};
    // No start: today, as the job's own calendar names it.
    if (!LocalParts(r->StartDate, &start)) LocalParts(NotesNowFileTime(), &start);
    // Built from the local month, year and day of the start, or of today when there is no start.
    // last keeps this value unless a due date is written over it below.
    last = NotesTimeFromText(NOTES_TIME_DATETIME, nullptr, start.wMonth, start.wYear, start.wDay, 12, 1);
    SetTimeItem(note, "CalendarDateTime", last);
    SetDateItem(note, "DueDateTime", r->EndDate, &last);
    SetNumberItem(note, "DUESTATE", TaskDueState(r->TaskStatus, r->entry_type));
    notes::TIMEDATE completed{};
    // With no completion date, a TASK_COMPLETE entry takes last: the due date if one was written,
    // otherwise the calendar date.
    if (SetDateItem(note, "CompletedDateTime", r->CompleteDate, &completed)) return;
    if (r->entry_type == TASK_COMPLETE) SetTimeItem(note, "CompletedDateTime", last);
}

void WriteTaskAlarm(mdat* r, notes::NOTEHANDLE note) {
    // An alarm needs the reminder time, the due date and the reminder flag all set; missing any
    // one writes no alarm items.
    if (com_DateIsNull(&r->ReminderTime) || com_DateIsNull(&r->EndDate) || !r->Reminder) return;
    const TaskAlarm alarm = TaskAlarmOf(r->ReminderTime, r->EndDate);
    SetNumberItem(note, "$AlarmOffset", alarm.offset);
    SetNumberItem(note, "$Alarm", 1);
    SetTextItem(note, "$AlarmUnit", alarm.unit);
    SetTextItem(note, "$AlarmDescription", r->ApptTitle);
    SetTextItem(note, "$AlarmMemoOptions", "");
    SetTextItem(note, "Alarms", "1");
}

// A repeating task as a repeating to-do: its occurrences' starts and due
// dates listed, which the task reader hands on one task each.
void WriteTaskRepeat(mdat* r, notes::NOTEHANDLE note) {
    // A repeat with no start date or no listed dates is logged, and the note is written as a
    // single task.
    if (r->Recur_Type == RECUR_NONE) return;
    RepeatExpansion dates;
    if (com_DateIsNull(&r->StartDate) || !ListSeriesDates(r, &dates)) {
        com_Log("VL Warning: task '%s': its repeat has no dates to list and is not kept; the task is written once",
                r->ApptTitle);
        return;
    }
    SetTextItem(note, "Repeats", "1");
    SetRepeatDateItems(note, dates);
}

void WriteFixedItems(notes::NOTEHANDLE note) {
    const char* user = gSession.logonUser.c_str();
    for (const char* item : {"Chair", "AltChair", "Principal", "$altPrincipal"}) SetTextItem(note, item, user);
    static constexpr struct {
        const char* item;
        const char* value;
    } kFixed[] = {{"$CSVersion", "2"}, {"Orgtable", "T0"},      {"DefaultMailSaveOptions", "1"}, {"Sign", ""},
                  {"$PublicAccess", "1"}, {"$HFFlags", "1"}, {"$KeepPrivate", ""}, {"ExcludeFromView", "D"},
                  {"SaveOptions", ""}};
    for (const auto& f : kFixed) SetTextItem(note, f.item, f.value);
    SetTextItem(note, "$UpdatedBy", gSession.notesUser);
}

// Logs the failing call with its status and hands back the step's code for WriteNotesTask to
// return.
int Refused(const char* label, notes::STATUS status, int code) {
    LogNotesError(label, status);
    return code;
}

}  // namespace

// Example: a distance of 30 minutes gives "M" and one of 90 gives "H", both keeping the exact
// minutes. A distance of one day plus one minute rounds up to two whole days, with the sign kept.
TaskAlarm TaskAlarmOf(const FILETIME& Reminder, const FILETIME& Due) {
    int offset = com_FTDifference(&Due, &Reminder);
    const int distance = std::abs(offset);
    if (distance > kMinutesPerDay - 1) {
        const int days = (distance + kMinutesPerDay - 1) / kMinutesPerDay;
        return {offset < 0 ? -days * kMinutesPerDay : days * kMinutesPerDay, "D"};
    }
    return {offset, distance > 59 ? "H" : "M"};
}

// Example: an unset status with EntryType 0 becomes status 1, giving 2. A status of 3 gives 9, and
// any other gives 1.
int TaskDueState(int TaskStatus, int EntryType) {
    // An unset status is the entry type's (TaskStatus holds it plus one), so
    // that a task not started stays not started.
    const int status = TaskStatus != TASKSTATUS_UNSET ? TaskStatus : EntryType + 1;
    switch (status) {
        case 1: return 2;
        case 3: return 9;
        default: return 1;
    }
}

int WriteNotesTask(mdat* Record, const char* /*WriteContext*/, const char* WorkDir) {
    // An empty category falls back to the write folder's name, with each '^' turned into '\\',
    // unless qor2 is set.
    if (!gNotes.qor2 && !*Record->Categories) {
        com_strncpy(Record->Categories, gWriteFolder.pimFolder.c_str(), sizeof Record->Categories - 1);
        std::replace(Record->Categories, Record->Categories + std::strlen(Record->Categories), '^', '\\');
    }
    // Conversion runs before any field is copied into the note, so every text set below is already
    // in the target character set.
    ConvertRecordText(Record, WorkDir);
    TaskNote task;
    if (notes::STATUS status = notes::NSFNoteCreate(gSession.db, &task.note))
        return Refused("NSFNoteCreate 1", status, TASK_CREATE_FAILED);
    notes::NOTEHANDLE note = task.note;
    if (notes::STATUS status = notes::NSFItemSetText(note, "Form", "Task", 0xFFFF))
        return Refused("NSFItemSetText 1", status, TASK_FORM_FAILED);
    // The four extra bytes cover " (", ")" and the terminator. For example, the title "Review"
    // with location "Room 4" becomes "Review (Room 4)".
    char subject[sizeof Record->ApptTitle + sizeof Record->Location + 4];
    if (*Record->Location) std::snprintf(subject, sizeof subject, "%s (%s)", Record->ApptTitle, Record->Location);
    else std::snprintf(subject, sizeof subject, "%s", Record->ApptTitle);
    if (notes::STATUS status = notes::NSFItemSetText(note, "Subject", subject, 0xFFFF))
        return Refused("NSFItemSetText 7", status, TASK_SUBJECT_FAILED);
    if (notes::STATUS status = notes::NSFItemSetText(note, "Importance", ImportanceOf(Record), 0xFFFF))
        return Refused("NSFItemSetText 8", status, TASK_IMPORTANCE_FAILED);
    SetTextItem(note, "ApptUNID", OriginatorText(note));
    SetTextItem(note, "From", gSession.notesUser);
    WriteCategoryItem(note, Record->Categories);
    // Any recipient makes this an assigned task ("2", with ASSIGNSTATE 2); otherwise it is "1" and
    // 0.
    SetTextItem(note, "TaskType", Record->nrecip > 0 ? "2" : "1");
    for (const char* item : {"Chair", "AltChair", "Principal"}) SetTextItem(note, item, Record->Organizer);
    WriteAssignees(Record, note);
    WriteTaskBody(Record, note, WorkDir);
    SetNumberItem(note, "ASSIGNSTATE", Record->nrecip > 0 ? 2 : 0);
    SetNumberItem(note, "SequenceNum", 1);
    WriteTaskDates(Record, note);
    WriteTaskAlarm(Record, note);
    WriteTaskRepeat(Record, note);
    WriteFixedItems(note);
    // The note is saved only if the key was stamped, and either failure returns
    // TASK_UPDATE_FAILED.
    notes::STATUS status = StampEntryKey(note);
    if (!status) status = SaveNote(note);
    if (status) return Refused("NSFNoteUpdate 3", status, TASK_UPDATE_FAILED);
    notes::NOTEID id = 0;
    // The id is read only after a successful save. The read list stops growing at kMaxReadNotes,
    // while the key is remembered for every saved note.
    notes::NoteInfoGet(note, notes::NOTE_ID, &id);
    RememberEntryKey(id);
    if (gSession.readNotes.size() < kMaxReadNotes) gSession.readNotes.push_back(id);
    return 0;
}
