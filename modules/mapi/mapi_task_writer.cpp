// The task target: the task folder the tasks family of the entry points
// opens, and WriteTask, which writes one task record into it.
#include "entry_guard.h"
#include "mapi_attach_writer.h"
#include "mapi_handles.h"
#include "mapi_importance.h"
#include "mapi_named_props.h"
#include "mapi_prop_values.h"
#include "mapi_recurrence.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "mapi_target_folders.h"
#include "mapi_tasks.h"
#include "mapi_write_tags.h"
#include "mapi_write_text.h"
#include "mapi_written_items.h"
#include "module.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace mapi;

namespace {

using write_tags::PR_INTERNET_CPID;
using write_tags::PR_MARKER_A;
// The code page stamped as PR_INTERNET_CPID on every written task.
constexpr LONG kWrittenCodePage = 1250;
// Passed to WideText as the limit for the subject; the notes get their own length as the limit.
constexpr size_t kTitleChars = 256;
using write_tags::kSensitivityPrivate;

// Holds the open task folder and its run state, shared by the entry points through one static
// instance: OpenTaskTarget fills it, WriteTask uses it and CloseTaskTarget empties it.
struct TaskTarget {
    MapiRef<IMAPIFolder> folder;
    std::string workDir;
    WrittenItems written;  // the tasks the folder holds by velcore's item key
};
TaskTarget& TaskWriteTarget() {
    static TaskTarget target;
    return target;
}

// Returns null for an empty entry id; an out-of-range slot passes a null store on to
// OpenFolderEntry.
MapiRef<IMAPIFolder> OpenSlotFolder(int Slot, const std::vector<BYTE>& EntryId) {
    IMsgStore* store = Slot >= 0 && Slot < kMaxStores ? Session().folders.slots[Slot] : nullptr;
    if (EntryId.empty()) return nullptr;
    HRESULT hr = S_OK;
    return OpenFolderEntry(store, EntryId, &hr);
}

// Done, in progress, waiting or deferred: the task's state as Outlook keeps
// it, from the share done and the record's status.
int StateOf(const mdat& r) {
    // Trace: percent 100 gives complete and 40 gives in progress, whatever entry_type held. A
    // TaskStatus of 1 to 5, as ReadTaskFields stores it, overrides both, so a record with percent
    // 100 and TaskStatus 2 gets state 1.
    int state = r.entry_type;
    if (r.percent == 100) state = TASK_COMPLETE;
    else if (r.percent >= 1 && r.percent <= 99) state = TASK_IN_PROGRESS;
    if (r.TaskStatus >= 1 && r.TaskStatus <= 5) state = r.TaskStatus - 1;
    return state;
}

void SetTaskNamedProps(mdat* r, IMessage* message) {
    auto time = [&](int set, int id, const FILETIME& t) { SetNamedProp(set, message, id, "", 0, &t, NPK_SYSTIME); };
    // Start and end dates go under several ids in the appointment and task sets, each only when it
    // is set.
    if (!com_DateIsNull(&r->StartDate)) {
        time(NPS_APPOINTMENT, 0x8516, r->StartDate);
        time(NPS_TASK, 0x8104, r->StartDate);
    }
    if (!com_DateIsNull(&r->EndDate)) {
        for (int id : {0x8560, 0x8502, 0x8517}) time(NPS_APPOINTMENT, id, r->EndDate);
        time(NPS_TASK, 0x8105, r->EndDate);
    }
    if (!com_DateIsNull(&r->ReminderTime)) {
        time(NPS_COMMON, 0x8502, r->ReminderTime);
        SetNamedProp(NPS_COMMON, message, 0x8503, "", 1, nullptr, NPK_BOOLEAN);
    }
    time(NPS_COMMON, 0x8516, r->StartDate);
    time(NPS_COMMON, 0x8517, r->EndDate);
    SetNamedProp(NPS_TASK, message, 0x8123, "", -1000, nullptr, NPK_LONG);
    SetNamedProp(NPS_TASK, message, 0x8112, "", 2, nullptr, NPK_LONG);
    SetCategories(message, r->Categories);
    SetNamedProp(NPS_TASK, message, 0x8129, "", r->IsOrganizer ? 0 : 2, nullptr, NPK_LONG);
    SetNamedProp(NPS_TASK, message, 0x8113, "", r->IsOrganizer ? 1 : 2, nullptr, NPK_LONG);
    SetNamedProp(NPS_TASK, message, 0x811E, "", 0, nullptr, NPK_BOOLEAN);
    if (r->CompleteDate.dwHighDateTime != 0) time(NPS_TASK, 0x810F, r->CompleteDate);
    // entry_type is overwritten with the derived state, so the record itself changes; that state
    // then drives both the status and the completion flag.
    r->entry_type = StateOf(*r);
    SetNamedProp(NPS_TASK, message, 0x8101, "", r->entry_type, nullptr, NPK_LONG);
    SetNamedProp(NPS_TASK, message, 0x811C, "", r->entry_type == TASK_COMPLETE, nullptr, NPK_BOOLEAN);
    SetNamedProp(NPS_TASK, message, 0x8102, "", r->percent, nullptr, NPK_DOUBLE);
}

}  // namespace

const std::string& TaskWorkDir() { return TaskWriteTarget().workDir; }

// Each open starts from an empty target. The tasks folder (the session's tasksFolder, else
// "Tasks") is looked up in the folder table. When it is absent, it is created below store 1 with
// class IPF.Task, unless its name carries a class marker, and is then opened from madeFolder.
int OpenTaskTarget(const char* WorkDir) {
    TaskTarget& t = TaskWriteTarget();
    t.workDir = WorkDir ? WorkDir : "";
    t.folder.reset();
    t.written = WrittenItems{};
    const std::string name = Session().tasksFolder.empty() ? "Tasks" : Session().tasksFolder;
    const int found = FindFolder(name, 0);
    if (found < 0) {
        std::string cls = "IPF.Task";
        // CreateRootFolder must succeed first, because it sets the target slot and root that
        // MakeNewFolder builds under.
        if (CreateRootFolder(1, "root", "") != 0 || MakeNewFolder(name, cls) != 0 ||
            !(t.folder = OpenSlotFolder(Session().targetSlot, Session().madeFolder))) {
            com_Log("VL Warning: Unable to create tasks folder: %s", name.c_str());
            return -1;
        }
        return 0;
    }
    const FolderRecord& record = Session().folders.records[static_cast<size_t>(found)];
    if (!(t.folder = OpenSlotFolder(record.store, record.entryId))) {
        com_Log("VL Warning: Unable to open tasks folder");
        return -1;
    }
    return 0;
}

void CloseTaskTarget() {
    TaskWriteTarget().folder.reset();
    TaskWriteTarget().written = WrittenItems{};
}

int WriteTask(mdat* Record, const char* WorkDir) {
    IMAPIFolder* folder = TaskWriteTarget().folder.get();
    // A task that a run killed after saving it left in the folder, before
    // velcore recorded it, is not written twice.
    const std::string key = CurrentItemKey();
    // A key is added only after a successful save, so a task whose save failed is not taken as
    // already written.
    if (TaskWriteTarget().written.Holds(folder, key)) return TASK_WRITTEN;
    IMessage* raw = nullptr;
    if (!folder || folder->CreateMessage(nullptr, 0, &raw) != S_OK) return TASK_CREATE_FAILED;
    MapiRef<IMessage> message(raw);
    const MapiSettings& s = Settings();

    const std::string notes = RecordNotes(Record, WorkDir);
    const std::string title = Record->ApptTitle;
    const std::u16string wideTitle = WideText(title, kTitleChars), wideNotes = WideText(notes, notes.size());
    std::string rtfPath;
    // AddAttachments may set rtfPath; below, that file is removed only when it became the RTF
    // body.
    AddAttachments(Record, message.get(), rtfPath, WorkDir);

    std::vector<SPropValue> props;
    if (Record->Private) props.push_back(PropLong(PR_SENSITIVITY, kSensitivityPrivate));
    // noUnicode, which CreateNamedFolder sets when a store refuses wide names, switches the
    // subject and body to their 8-bit forms.
    props.push_back(s.noUnicode ? PropText(PR_SUBJECT_A, title) : PropWide(PR_SUBJECT_W, wideTitle));
    props.push_back(PropText(PR_MESSAGE_CLASS_A, "IPM.Task"));
    props.push_back(PropText(PR_MARKER_A, "via VL"));
    props.push_back(s.noUnicode ? PropText(PR_BODY_A, notes) : PropWide(PR_BODY_W, wideNotes));
    props.push_back(PropLong(PR_IMPORTANCE, PrImportanceOf(Record->Importance)));
    const FILETIME now = mapi::Now();
    props.push_back(PropTime(PR_CLIENT_SUBMIT_TIME, now));
    props.push_back(PropTime(PR_MESSAGE_DELIVERY_TIME, now));
    props.push_back(PropLong(PR_INTERNET_CPID, kWrittenCodePage));

    SetTaskNamedProps(Record, message.get());
    if (Record->Recur_Type != RECUR_NONE) WriteRecurrencePattern(Record, message.get(), Record->StartDate, false);
    if (!rtfPath.empty()) {
        if (SetRtfBody(message.get(), rtfPath)) std::remove(rtfPath.c_str());
        else com_Log("VL Warning: Set RTF failed");
    }
    // Named properties, recurrence, RTF body and item key go onto the message before the plain
    // properties. A failed SetProps returns before saving, so the message is released unsaved.
    StampItemKey(message.get(), key);
    if (message->SetProps(static_cast<ULONG>(props.size()), props.data(), nullptr) != S_OK) return TASK_SET_FAILED;
    if (const HRESULT hr = message->SaveChanges(KEEP_OPEN_READONLY | FORCE_SAVE); hr != S_OK) {
        com_Log("VL Warning: error %lu on SaveChanges (2)", static_cast<unsigned long>(hr));
        return TASK_SAVE_FAILED;
    }
    TaskWriteTarget().written.Add(key);
    return TASK_WRITTEN;
}

VEL_EXPORT int InitConvertTasks(const char* WorkDir) {
    // The result is OpenTaskTarget's: 0 with the folder open, -1 when the folder could not be
    // found, created or opened.
    return EntryGuarded("InitConvertTasks", -1, [&] { return OpenTaskTarget(WorkDir); });
}

// A task the store does not hold is not written: the job counts it so.
VEL_EXPORT int WriteTasks(mdat* Record, const char* /*Unused*/, const char* WorkDir) {
    // A null record, or any WriteTask result other than TASK_WRITTEN, becomes WRITE_ITEM_FAILED. A
    // task found among the written keys returns TASK_WRITTEN and so counts as written.
    return EntryGuarded("WriteTasks", WRITE_ITEM_FAILED, [&] {
        return Record && WriteTask(Record, WorkDir) == TASK_WRITTEN ? WRITE_OK : WRITE_ITEM_FAILED;
    });
}

VEL_EXPORT int CloseConvertTasks() {
    return EntryGuarded("CloseConvertTasks", CLOSE_OK, [] {
        CloseTaskTarget();
        return CLOSE_OK;
    });
}
