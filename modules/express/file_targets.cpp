#include "file_targets.h"

#include "express_state.h"
#include "module.h"
#include "task_companion_csv.h"

namespace {

// Records taken between two syncs: a sync per record would cost a disk
// round trip per item.
constexpr int kSyncEveryRecords = 16;

// Syncs the output files, then the key file (whose lines must not name
// bytes the disk lacks), and reports the records taken since the last sync
// durable or lost. False when the sync failed.
bool SyncTaken(FileTargets& files) {
    const bool contacts = files.contacts.Sync();
    const bool calendar = files.calendar.Sync();
    const bool durable = contacts && calendar && files.keys.Sync();
    if (files.taken > 0) com_TargetFlushed(durable ? 0 : 1);
    files.taken = 0;
    return durable;
}

int WriteRecord(FileTargets& files, mdat& record, const std::string& workDir) {
    switch (record.ObjectType) {
        case OBJ_CONTACT: return files.contacts.Write(record, workDir);
        case OBJ_APPT: return files.calendar.WriteEvent(record, workDir);
        case OBJ_TASK: return files.calendar.WriteTask(record, workDir);
        default: return WRITE_ITEM_FAILED;
    }
}

}  // namespace

int PrepareFileTargets(ExpressState& e) {
    OutputLayout layout;
    std::string companion;
    switch (e.sourceKind) {
        case ADRTYPE_CALENDAR:
            layout = CalendarFileLayout(e.settings.calendarOutput);
            if (e.settings.calendarOutput.taskCsv) companion = CompanionCsvPath(e.outputPath);
            break;
        case ADRTYPE_TASKS: layout = TaskFileLayout(); break;
        default:
            layout.header = ContactOutputHeader(e.settings.contactOutput);
            layout.otherHeads = ContactOutputOtherHeads(e.settings.contactOutput);
            break;
    }
    return e.files.keys.Prepare(e.outputPath, companion, layout) ? LOGON_OK : LOGON_BAD_DATABASE;
}

int OpenFileTarget(ExpressState& e, int folderClass) {
    FileTargets& files = e.files;
    if (!files.keys.CutBack() || !files.keys.StartBlock()) return INITWRITE_FAILED;
    const HeaderMode header = HeaderMode::Append;
    int failed = 0;
    switch (folderClass) {
        case FCLASS_CONTACTS: failed = files.contacts.Open(e.outputPath, e.settings.contactOutput, header); break;
        case FCLASS_CALENDAR:
            failed = files.calendar.OpenCalendar(e.outputPath, e.settings.calendarOutput, header);
            break;
        case FCLASS_TASKS: failed = files.calendar.OpenTasks(e.outputPath, header); break;
        default: failed = 1; break;
    }
    return failed ? INITWRITE_FAILED : INITWRITE_READY;
}

int WriteFileTargetRecord(ExpressState& e, mdat& record, const char* workDir) {
    FileTargets& files = e.files;
    char key[64] = "";
    com_CurrentItemKey(key, sizeof key);
    // Written by a run that died before velcore recorded the item; the kept
    // files were synced when the job's first folder opened them.
    if (key[0] && files.keys.Holds(key)) return WRITE_OK;
    const int written = WriteRecord(files, record, workDir ? workDir : "");
    if (written != WRITE_OK) return written;
    const RecordEnds after = record.ObjectType == OBJ_CONTACT ? files.contacts.Ends() : files.calendar.Ends();
    if (!files.keys.Note(key, after.output, after.companion)) {
        if (record.ObjectType != OBJ_CONTACT) files.calendar.DiscardLast();
        else files.contacts.DiscardLast();
        return WRITE_ITEM_FAILED;
    }
    if (++files.taken < kSyncEveryRecords) return WRITE_TAKEN;
    // The sync covers this record too: the ones taken before are reported
    // with it, and this one is answered for at once.
    --files.taken;
    return SyncTaken(files) ? WRITE_OK : WRITE_ITEM_FAILED;
}

int CloseFileTarget(ExpressState& e, int folderClass) {
    // Items still taken when the folder closes would count as failed.
    const bool synced = SyncTaken(e.files);
    const bool closed = folderClass == FCLASS_CONTACTS ? e.files.contacts.Close() == 0
                                                       : e.files.calendar.Close() == CLOSE_OK;
    // A block whose files could not be made durable stays open in the key
    // file: the next run cuts it back to its last record.
    return synced && closed && e.files.keys.EndBlock() ? CLOSE_OK : CLOSE_FAILED;
}
