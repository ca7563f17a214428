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
    const bool companion = e.sourceKind == ADRTYPE_CALENDAR && e.settings.calendarOutput.taskCsv;
    if (!e.files.keys.Prepare(e.outputPath, companion ? CompanionCsvPath(e.outputPath) : "")) return LOGON_BAD_DATABASE;
    e.files.continuing = e.files.keys.Kept();
    return LOGON_OK;
}

int OpenFileTarget(ExpressState& e, int folderClass) {
    FileTargets& files = e.files;
    if (!files.keys.CutBack()) return INITWRITE_FAILED;
    // A re-run goes on in the block its earlier run left open; its later
    // folders add a block only when they write a record.
    const HeaderMode header = !files.keys.Kept() ? HeaderMode::Now
                              : files.continuing ? HeaderMode::None
                                                 : HeaderMode::BeforeFirstRecord;
    int failed = 0;
    switch (folderClass) {
        case FCLASS_CONTACTS: failed = files.contacts.Open(e.outputPath, e.settings.contactOutput, header); break;
        case FCLASS_CALENDAR:
            failed = files.calendar.OpenCalendar(e.outputPath, e.settings.calendarOutput, header,
                                                 files.keys.KeptCompanion());
            break;
        case FCLASS_TASKS: failed = files.calendar.OpenTasks(e.outputPath, header); break;
        default: failed = 1; break;
    }
    if (failed) return INITWRITE_FAILED;
    if (folderClass != FCLASS_CONTACTS) files.continuing = false;
    return INITWRITE_READY;
}

int WriteFileTargetRecord(ExpressState& e, mdat& record, const char* workDir) {
    FileTargets& files = e.files;
    char key[64] = "";
    com_CurrentItemKey(key, sizeof key);
    // Written by a run that died before velcore recorded the item; the kept
    // files were synced when the job's first folder opened them.
    if (key[0] && files.keys.Holds(key)) return WRITE_OK;
    auto ends = [&] { return record.ObjectType == OBJ_CONTACT ? files.contacts.Ends() : files.calendar.Ends(); };
    const off_t before = ends().output;
    const int written = WriteRecord(files, record, workDir ? workDir : "");
    if (written != WRITE_OK) return written;
    const RecordEnds after = ends();
    // Only a record that wrote something ends the continuation of a kept file.
    if (after.output != before) files.continuing = false;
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
    return synced && closed ? CLOSE_OK : CLOSE_FAILED;
}
