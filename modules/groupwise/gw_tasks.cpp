/*
 * Reads GroupWise tasks into task records and hands each one on. ConvertTasks runs a "(TASK)"
 * query on the folder account; under d95 it instead lets ConvertCals read the calendar folder's
 * tasks. For each item found, it resets the shared run record, has ReadTask fill it, and passes it
 * to HandOnGwItem with a status. ReadTask's answer decides whether the item goes on as converted,
 * goes on as skipped, or ends the walk. TaskTitle builds the stored title from the subject and the
 * priority.
 */
#include "gw_tasks.h"

#include "gw_calendar.h"
#include "gw_dates.h"
#include "gw_hand_on.h"
#include "gw_query.h"
#include "gw_session.h"
#include "gw_settings.h"
#include "gw_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>

#include <string>

namespace {

// The byte limit of the title with its priority suffix; the subject alone is first held to
// kItemTextMax (507).
constexpr size_t kTitleMax = 511;
// 300000 ms is five minutes for the task query to answer.
constexpr int kTaskReadQueryLimitMs = 300000;

// Read hands the item on as converted and Skipped as skipped; EndWalk releases the item and stops
// the whole loop.
enum class TaskRead { Read, Skipped, EndWalk };

// A failed read or a date that cannot be converted leaves a zero time, and the offset is applied
// to that zero time as well.
void FillTaskTime(com::HRESULT Read, com::DATE Date, FILETIME* Out) {
    if (com::Failed(Read) || !GwDateToUtc(Date, Out, true)) *Out = {};
    com_OffsetFileTime(Out);
}

void ReadTaskFiles(gw::IGWTask* Task, mdat* Record, const char* WorkDir) {
    const GwSettings& s = Settings();
    WalkEntryAttachments(Task, "task", [&](gw::IGWAttachment* attachment, long type) {
        // Embedded messages are passed over and not saved as files.
        if (type == gw::egwEmbeddedMessage) return true;
        const std::string fileName(
            CutUtf8(ReadText([&](com::BSTR* b) { return attachment->get_FileName(b); }), kFileNameMax));
        // strcasecmp answers 0 on a match, so only an attachment named like the configured HTML
        // name (in any case) becomes the HTML part.
        const int partType = strcasecmp(fileName.c_str(), s.htmlAttachName.c_str()) ? PART_FILE : PART_HTML;
        return SaveCalendarFile(attachment, Record, WorkDir, partType, fileName);
    });
}

// Reads one task the query found into the record.
TaskRead ReadTask(com::IDispatch* Item, mdat* Record, const char* WorkDir, Ref<gw::IGWMessage>* Message) {
    const GwSettings& s = Settings();
    Ref<gw::IGWTask> task;
    // Both the task and the message interface are needed, since recipients and hand-on use the
    // message; either failing ends the walk, not just this item.
    if (com::Failed(com::Query(Item, gw::IID_IGWTask, &task.p))) {
        com_Log("VL Warning: QueryInterface Failed on IID_IGWTask A");
        return TaskRead::EndWalk;
    }
    if (com::Failed(com::Query(Item, gw::IID_IGWMessage, &Message->p))) {
        com_Log("VL Warning: QueryInterface Failed on IID_IGWTask B");
        return TaskRead::EndWalk;
    }
    gw::LONG boxType = 0;
    task->get_BoxType(&boxType);
    PutUtf8(Record->Organizer, kItemTextMax + 1, ReadText([&](com::BSTR* b) { return task->get_FromText(b); }));
    Ref<gw::IGWFormattedText> text;
    if (com::Failed(OpenAs(gw::IID_IGWFormattedText, &text.p, [&](com::IDispatch** o) { return task->get_Subject(o); }))) {
        if (s.debug) com_Log("debug: get_Subject failed");
        return TaskRead::EndWalk;
    }
    const std::string subject = ReadText([&](com::BSTR* b) { return text->get_PlainText(b); });
    PutUtf8(Record->ApptTitle, kItemTextMax + 1, subject);
    // Outgoing tasks are skipped unless d141 is set; the subject is already stored, so the log can
    // name the task.
    if (boxType == gw::egwOutgoing && !s.d141) {
        com_Log("VL Info: skipping task: %s", Record->ApptTitle);
        return TaskRead::Skipped;
    }
    // The subject text is released first because the same holder is reused for the body.
    com::SafeRelease(text.p);
    const com::HRESULT bodyRead =
        OpenAs(gw::IID_IGWFormattedText, &text.p, [&](com::IDispatch** o) { return task->get_BodyText(o); });
    if (com::Failed(bodyRead)) {
        com_Log(bodyRead == com::E_POINTER ? "VL Warning: get Bodytext failed"
                                           : "VL Warning: Error on FormattedText Query Interface");
        return TaskRead::EndWalk;
    }
    const std::string body(CutUtf8(ReadText([&](com::BSTR* b) { return text->get_PlainText(b); }), kNotesMax));
    if (!body.empty()) com_WriteNotes(Record, body.c_str(), WorkDir);

    gw::LONG number = 0;
    task->get_TaskPriorityNumber(&number);
    const std::string letter = ReadText([&](com::BSTR* b) { return task->get_TaskPriority(b); });
    // A number without a letter is what the task writer gives low (1),
    // normal (2) and high (3) tasks; any other priority reads as normal.
    const bool written = letter.empty() && number >= 1 && number <= 3;
    // Example: letter empty, number 3 gives Priority 2 and Importance 2; letter "A" with number 1
    // gives the normal values.
    Record->Priority = written ? static_cast<int>(number) - 1 : PRIORITY_NORMAL;
    Record->Importance = written ? static_cast<int>(number) - 1 : IMPORTANCE_NORMAL;  // a cleared record would read as low
    com::VARIANT_BOOL completed = com::VARIANT_FALSE;
    task->get_Completed(&completed);
    Record->percent = completed ? 100 : 0;
    Record->entry_type = completed ? TASK_COMPLETE : TASK_IN_PROGRESS;
    com::DATE assigned = 0, due = 0;
    // Both dates are read before either is converted; each read's own result decides whether its
    // time is zeroed.
    const com::HRESULT assignedRead = task->get_StartDate(&assigned), dueRead = task->get_DueDate(&due);
    FillTaskTime(assignedRead, assigned, &Record->StartDate);
    FillTaskTime(dueRead, due, &Record->EndDate);
    com_LogFileTime("GW start_time", &Record->StartDate);
    com_LogFileTime("GW end_time", &Record->EndDate);

    ReadTaskFiles(task.p, Record, WorkDir);
    if (s.debug) com_Log("debug: getting recipients");
    // A negative answer only logs; the task is still read.
    if (ReadGwInvitees(Message->p, Record, "", true) < 0) com_Log("VL Warning: Cannot find task recipients");
    if (s.debug)
        com_Log("debug: task: %s, pri=%ld, completed=%d", Record->ApptTitle, static_cast<long>(number),
                completed ? 1 : 0);
    // The debug line above shows the bare subject, and only now is the title replaced by the one
    // with the priority suffix.
    PutUtf8(Record->ApptTitle, sizeof Record->ApptTitle, TaskTitle(subject, letter, number));
    return TaskRead::Read;
}

}  // namespace

// Example: "Call" with "A" and 1 gives "Call (priority A1)"; with "B" and 0 it gives "Call
// (priority B)"; with "" and 0 it gives "Call".
std::string TaskTitle(const std::string& Subject, const std::string& Letter, long Number) {
    std::string title(CutUtf8(Subject, kItemTextMax));
    if (Number != 0 || !Letter.empty())
        title += " (priority " + Letter + (Number != 0 ? std::to_string(Number) : std::string()) + ")";
    return std::string(CutUtf8(title, kTitleMax));
}

// Always answers 0; failures show only in the log and in run's counts.
int ConvertTasks(FolderRun& run, const GwFolderEntry& Entry, int FolderNumber) {
    const GwSettings& s = Settings();
    if (s.d95) {
        com_Log("Reading tasks from Calendar folder");
        ConvertCals(run, Entry, FolderNumber, true);
        return 0;
    }
    if (s.debug) com_Log("debug: at ConvertTasks");
    Ref<gw::IGWMessageList> list;
    if (!RunGwQuery(Session().FolderAccount(), "(TASK)", kTaskReadQueryLimitMs, "debug: task query timeout", &list.p)) {
        com_Log("VL Warning: Unable to get Query Messages");
        return 0;
    }
    gw::LONG count = 0;
    list->get_Count(&count);
    com_Log("Task count: %ld", static_cast<long>(count));

    run.DuplicateKey = "Tasks";
    run.MaxAttachSize = s.maxAttachSize;
    const GwHandOnRules rules{true, true, OBJ_TASK};
    // Item indexes run from 1 to count.
    for (gw::LONG n = 1; n <= count; ++n) {
        // The record is reset for each item so that fields from the previous task cannot carry
        // over.
        com_ResetObject(run.Record);
        run.Record->ApptType = APPT_TODO;
        Ref<com::IDispatch> item;
        // A failed or null item is not handed on at all.
        if (com::Failed(list->Item(I4Arg(n).v, &item.p)) || !item) {
            GW_DEBUG("debug: null message returned from Item()");
            continue;
        }
        Ref<gw::IGWMessage> message;
        const TaskRead read = ReadTask(item.p, run.Record, run.WorkDir, &message);
        if (read == TaskRead::EndWalk) {
            ReleaseItem(run);
            break;
        }
        int status = read == TaskRead::Skipped ? ITEM_SKIPPED : ITEM_CONVERTED;
        if (status == ITEM_CONVERTED) {
            com_AddrCharConvert(run.Record);
            // A converted task whose start date fails the maximum-date check is handed on as out
            // of range.
            if (!com_Check_MaxTaskDate(&run.Record->StartDate)) status = ITEM_OUT_OF_RANGE;
        }
        // The target can end this folder early through the hand-on answer.
        if (HandOnGwItem(run, status, rules, message.p) == GwItemEnd::StopFolder) break;
    }
    if (s.debug) com_Log("debug: ncounter=%d", run.ItemCount);
    return 0;
}
