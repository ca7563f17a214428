// ReadTaskFolder: each task of a source task folder as a task record.
#include "mapi_attachments.h"
#include "mapi_class_folder.h"
#include "mapi_handles.h"
#include "mapi_importance.h"
#include "mapi_named_fields.h"
#include "mapi_recurrence.h"
#include "mapi_settings.h"
#include "mapi_tasks.h"
#include "mapi_write_tags.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

using namespace mapi;

namespace {

using write_tags::PR_INTERNET_CPID;
using write_tags::PR_MARKER_A;
// Passed to com_strncpy as the count for OrganizerEmail, while the other text fields use their
// buffer size less one.
constexpr size_t kOrganizerEmailCap = 250;

ULONG kTaskColumnTags[] = {PR_ENTRYID,       PR_SUBJECT_W, PR_BODY_W,   PR_IMPORTANCE,
                       PR_INTERNET_CPID, PR_HASATTACH, PR_SENT_REPRESENTING_NAME_W,
                       PR_MARKER_A,      PR_SENDER_EMAIL_ADDRESS_W};

const SPropTagArray& TaskColumns() {
    static const SPropTagArray columns{static_cast<ULONG>(std::size(kTaskColumnTags)), kTaskColumnTags};
    return columns;
}

// Each enumerator is the index of its entry in TaskNames, so the two lists must keep the same
// order and length.
enum TaskNamed : ULONG {
    kTaskStart, kTaskReminderTime, kTaskCompleted, kTaskStatus, kTaskPercent, kTaskEnd, kTaskPrivate, kTaskReminderSet, kTaskRecurrence, kTaskRecurring
};
const std::vector<NamedId>& TaskNames() {
    static const std::vector<NamedId> names = {
        {&PsetidCommon, 0x8516, PT_UNSPECIFIED}, {&PsetidCommon, 0x8502, PT_UNSPECIFIED},
        {&PsetidTask, 0x810F, PT_UNSPECIFIED},   {&PsetidTask, 0x8101, PT_UNSPECIFIED},
        {&PsetidTask, 0x8102, PT_UNSPECIFIED},   {&PsetidCommon, 0x8517, PT_UNSPECIFIED},
        {&PsetidCommon, 0x8506, PT_UNSPECIFIED}, {&PsetidCommon, 0x8503, PT_UNSPECIFIED},
        {&PsetidTask, 0x8116, PT_BINARY},        {&PsetidTask, 0x8126, PT_UNSPECIFIED},
    };
    return names;
}

// Returns the value at index i when it exists and has the wanted type. A missing or differently
// typed value gives null, so each reader below simply skips it.
const SPropValue* Typed(const SPropValue* values, ULONG count, ULONG i, ULONG type) {
    return values && i < count && PROP_TYPE(values[i].ulPropTag) == type ? &values[i] : nullptr;
}

bool Nonzero(const SPropValue* values, ULONG count, ULONG i) {
    if (const SPropValue* b = Typed(values, count, i, PT_BOOLEAN)) return b->Value.b != 0;
    if (const SPropValue* l = Typed(values, count, i, PT_LONG)) return l->Value.l != 0;
    return false;
}

// The task's named properties into the record, in the order that lets the
// reminder flag decide Reminder; false when they could not be read.
bool ReadTaskFields(IMessage* message, mdat* r) {
    ULONG count = 0;
    HRESULT result = S_OK;
    MapiProps held = ReadById(message, TaskNames(), &count, &result);
    if (!held) {
        com_Log("VL Warning: Cannot obtain named properties (2): %lu", static_cast<unsigned long>(result));
        return false;
    }
    const SPropValue* v = held.get();
    if (const SPropValue* p = Typed(v, count, kTaskStart, PT_SYSTIME)) r->StartDate = p->Value.ft;
    if (const SPropValue* p = Typed(v, count, kTaskEnd, PT_SYSTIME)) r->EndDate = p->Value.ft;
    if (const SPropValue* p = Typed(v, count, kTaskReminderTime, PT_SYSTIME)) {
        r->ReminderTime = p->Value.ft;
        r->Reminder = 1;
    }
    if (const SPropValue* p = Typed(v, count, kTaskCompleted, PT_SYSTIME)) r->CompleteDate = p->Value.ft;
    if (const SPropValue* p = Typed(v, count, kTaskStatus, PT_LONG)) {
        // TaskStatus holds the store's state plus one, e.g. 2 for state 1, and StateOf in the
        // writer takes the one off again. A state outside not-started to deferred sets entry_type
        // to in progress.
        r->TaskStatus = p->Value.l + 1;
        // The store's states are the record's: not started, in progress,
        // complete, waiting on others, deferred.
        r->entry_type = p->Value.l >= TASK_NOT_STARTED && p->Value.l <= TASK_DEFERRED ? p->Value.l : TASK_IN_PROGRESS;
    }
    // Private is changed only when the property came as a boolean or a long; otherwise the record
    // keeps its reset value.
    if (Typed(v, count, kTaskPrivate, PT_BOOLEAN) || Typed(v, count, kTaskPrivate, PT_LONG))
        r->Private = Nonzero(v, count, kTaskPrivate) ? 1 : 0;
    // The share done, 0.0 to 1.0, in whole percent.
    if (const SPropValue* p = Typed(v, count, kTaskPercent, PT_DOUBLE); p && std::isfinite(p->Value.dbl))
        r->percent = static_cast<int>(std::lround(std::fmin(std::fmax(p->Value.dbl, 0.0), 1.0) * 100.0));
    // This runs after a reminder time has set Reminder to 1, so a task with a reminder time whose
    // flag is false or missing ends with Reminder 0.
    r->Reminder = Nonzero(v, count, kTaskReminderSet) ? 1 : 0;
    // The pattern's dates count from the task's start, which may come from
    // its due date alone.
    if (com_DateIsNull(&r->StartDate)) r->StartDate = r->EndDate;
    const SPropValue* pattern = Typed(v, count, kTaskRecurrence, PT_BINARY);
    if (Nonzero(v, count, kTaskRecurring) && pattern && pattern->Value.bin.cb > 0) {
        HiddenExceptionTimes().clear();  // a task has no exception attachments
        ReadRecurrencePattern(pattern->Value.bin.lpb, pattern->Value.bin.cb, r);
    }
    return true;
}

// Holds the per-folder state shared by ReadTask calls: the folder run, the store that the rows'
// entry ids open in, and stop, which HandOn may set to end the folder.
struct TaskRun {
    FolderRun& run;
    IMsgStore* store;
    bool stop = false;
};

// The status the filters give the read item.
int TaskFilterStatus(TaskRun& t, bool marked) {
    mdat* r = t.run.Record;
    // The duplicate check comes first, then the date limit on the start date; only an item that
    // passes both gets the marker's verdict.
    if (com_MsgIsDuplicate(r, t.run.WorkDir, DUP_ASK, "Tasks")) return ITEM_DUPLICATE;
    if (!com_Check_MaxTaskDate(&r->StartDate)) return ITEM_OUT_OF_RANGE;
    return MarkerStatus(marked);
}

bool ReadTask(TaskRun& t, const SRow& row) {
    FolderRun& run = t.run;
    mdat* r = run.Record;
    com_ResetObject(r);
    r->ApptType = APPT_TODO;
    if (const SPropValue* v = RowValue(row, PR_INTERNET_CPID)) r->CodePage = v->Value.l;
    r->Importance = ImportanceOfProp(RowValue(row, PR_IMPORTANCE));
    r->Priority = r->Importance;
    if (const SPropValue* v = RowValue(row, PR_SUBJECT_W)) com_strncpy(r->ApptTitle, PropText(*v).c_str(), sizeof r->ApptTitle - 1);
    if (Settings().logSubjects) com_Log("Outlook task: %s", r->ApptTitle);
    if (const SPropValue* v = RowValue(row, PR_SENT_REPRESENTING_NAME_W))
        com_strncpy(r->Organizer, PropText(*v).c_str(), sizeof r->Organizer - 1);
    if (const SPropValue* v = RowValue(row, PR_SENDER_EMAIL_ADDRESS_W))
        com_strncpy(r->OrganizerEmail, PropText(*v).c_str(), kOrganizerEmailCap);
    const SPropValue* marker = RowValue(row, PR_MARKER_A);
    // "via VL" is the marker that WriteTask stamps on the tasks it writes; it is compared without
    // regard to case.
    const bool marked = marker && strcasecmp(PropText(*marker).c_str(), "via VL") == 0;
    const SPropValue* entryId = RowValue(row, PR_ENTRYID);
    MapiRef<IMessage> message = OpenRowMessage(t.store, entryId ? &entryId->Value.bin : nullptr);
    // A row whose message does not open is reported as skipped; a missing entry id is passed on as
    // null.
    if (!message) return ReportItem(run, ITEM_SKIPPED);
    if (MayHaveAttachments(RowValue(row, PR_HASATTACH))) ReadAttachments(r, message.get(), run.WorkDir, false, false);
    // The notes body must read in full and the named fields must read, or the task is skipped;
    // ReadTaskFields runs only when the body read.
    if (ReadNotesBody(r, message.get(), run.WorkDir, "D") != NotesResult::kRead ||
        !ReadTaskFields(message.get(), r))
        return ReportItem(run, ITEM_SKIPPED);
    ReadCategories(message.get(), r);
    message.reset();

    com_AddrCharConvert(r);
    com_AddressTranslate(r);
    // ItemNumber counts every task that got this far, filtered or not, while ItemCount counts only
    // the tasks handed on as converted.
    ++run.ItemNumber;
    r->ObjectType = OBJ_TASK;
    int status = TaskFilterStatus(t, marked);
    if (status == ITEM_CONVERTED) {
        status = HandOn(run, "Tasks", run.ItemNumber, &t.stop);
        if (status == ITEM_CONVERTED) ++run.ItemCount;
    }
    // The row loop goes on only while ReportItem agrees and HandOn has not asked to stop.
    return ReportItem(run, status) && !t.stop;
}

}  // namespace

void ReadTaskFolder(FolderRun& run, const FolderRecord& Folder, IMsgStore* Store) {
    TaskRun t{run, Store};
    // Every row of the folder goes to ReadTask with the same TaskRun, so a stop set on one row
    // persists for the rest of the folder.
    ReadClassFolderRows(Folder, Store, TaskColumns(), "tasks", [&](const SRow& row) { return ReadTask(t, row); });
}
