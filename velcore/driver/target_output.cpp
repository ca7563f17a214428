/*
 * Hands each record a reader passes on to the running job's target, then books the target's answer
 * in the folder's counts and in the store of migrated items. OutputMsgCallback either counts and
 * records an item at once, or, when the target answers that it has taken it, queues it in the
 * job's taken list with its duplicate key and attachment count. The target later names queued
 * items it lost through com_TargetItemLost, by index into that list. It reports durability through
 * com_TargetFlushed, after which SettleTakenItems counts the items and records them in one batch.
 * A store that cannot record stops the job and marks it failed.
 */
#include "target_output.h"

#include "job_state.h"
#include "velcore.h"

#include <string>
#include <utility>
#include <vector>

namespace velcore {
namespace {

// The item's attachments by the rule readers count theirs with, taken
// before the target sees the record: a writer may move its part files away
// or fail it half-way.
int AttachmentsOf(mdat* record) {
    int count = 0;
    // Only the count out of com_CalcMdatSize is used; the null argument asks for no other result.
    com_CalcMdatSize(record, nullptr, &count);
    return count;
}

void CountHeld(FolderOutcome* folder, int attachments) {
    if (!folder) return;
    ++folder->written;
    folder->attachments += attachments;
}

}  // namespace

int OutputMsgCallback(mdat* record, const char* writeContext, const char* workDir, int itemIndex) {
    ActiveJob* a = CurrentJob();
    if (!a || !record) return OUTPUT_NOT_WRITTEN;
    a->observer->KeepAlive();
    if (a->stop) return OUTPUT_STOP_JOB;
    if (record->ObjectType == OBJ_SKIP) return WRITE_OK;  // a sign of life, nothing to write
    // Cleared for every real item, so a flag left by an earlier skipped item is not read for this
    // one.
    a->targetSkipped = false;

    const int attachments = AttachmentsOf(record);
    const ModuleEntryPoints& t = *a->target;
    int rc;
    switch (a->family) {
        case WriteFamily::Addresses: rc = t.WriteAddr(record, writeContext, workDir); break;
        case WriteFamily::Calendars: rc = t.WriteCals(record, writeContext, workDir); break;
        case WriteFamily::Tasks: rc = t.WriteTasks(record, writeContext, workDir); break;
        default: rc = t.WriteMsg(record, writeContext, workDir, itemIndex); break;
    }
    // The duplicate key asked about just before this write belongs to this item only; it is
    // cleared whatever the target answers, so no later item is recorded under it.
    const bool pending = a->hasPending;
    a->hasPending = false;
    if (rc == WRITE_OK) {
        CountHeld(a->folder, attachments);
        if (pending && a->duplicates && !a->duplicates->Mark(a->pendingFolder, a->pendingItem))
            StoreCouldNotRecord(*a, a->folder, 1);
        return WRITE_OK;
    }
    // The target holds the item only in a buffer, so nothing is counted or recorded until the
    // flush point settles it; its position in taken is the index com_TargetItemLost refers to.
    if (rc == WRITE_TAKEN) {
        a->taken.push_back({a->folder, pending, a->pendingFolder, a->pendingItem, false, attachments});
        return WRITE_OK;
    }
    if (rc == WRITE_SKIPPED) {
        a->targetSkipped = true;
        return OUTPUT_NOT_WRITTEN;
    }
    if (a->folder) ++a->folder->failed;
    // Kept until RecordReleased sees this record go.
    a->failedRecord = record;
    if (rc == WRITE_TARGET_REFUSES) {
        com_Log("VL Error: the target system takes no more items; the job stops");
        a->stop = true;
        return OUTPUT_STOP_JOB;
    }
    com_Log("VL Error: item %d of folder %s was not written (target answer %d)", itemIndex,
            a->folder ? a->folder->path.c_str() : "", rc);
    return OUTPUT_NOT_WRITTEN;
}

void SettleTakenItems(ActiveJob& a, bool lost) {
    if (a.taken.empty()) return;
    std::vector<std::pair<std::string, std::string>> marks;
    std::vector<FolderOutcome*> markedFolders;
    size_t failed = 0;
    for (const ActiveJob::TakenItem& t : a.taken) {
        // A lost flush fails every queued item, otherwise only those reported lost. For example,
        // with three taken, item 1 reported lost and a durable flush, the folder gets two written
        // and one failed.
        if (lost || t.lost) {
            if (t.folder) ++t.folder->failed;
            ++failed;
            continue;
        }
        CountHeld(t.folder, t.attachments);
        if (!t.hasKey) continue;
        marks.emplace_back(t.duplicateFolder, t.duplicateItem);
        markedFolders.push_back(t.folder);
    }
    if (failed)
        com_Log("VL Error: %zu items the target had taken were not written", failed);
    a.taken.clear();
    // All keys go to the store in one MarkAll call. On failure, each folder that had a key counts
    // its item as unrecorded here, so StoreCouldNotRecord is given no folder and adds nothing
    // twice.
    if (marks.empty() || !a.duplicates || a.duplicates->MarkAll(marks)) return;
    for (FolderOutcome* folder : markedFolders)
        if (folder) ++folder->unrecorded;
    StoreCouldNotRecord(a, nullptr, marks.size());
}

void StoreCouldNotRecord(ActiveJob& a, FolderOutcome* folder, size_t count) {
    if (folder) folder->unrecorded += static_cast<int>(count);
    // Dereferences a.duplicates; both callers reach this only with a store set.
    com_Log("VL Error: the store of migrated items %s could not record %zu items the target holds: %s; "
            "the job stops (a re-run may write those items again)",
            a.duplicates->Path().c_str(), count, a.duplicates->Failure().c_str());
    // storeFailed tells the job's end that it failed, beyond merely stopping.
    a.stop = true;
    a.storeFailed = true;
}

void RecordReleased(const mdat* record) {
    ActiveJob* a = CurrentJob();
    if (a && a->failedRecord == record) a->failedRecord = nullptr;
}

}  // namespace velcore

extern "C" VEL_EXPORT void com_TargetItemLost(int Taken) {
    velcore::ActiveJob* a = velcore::CurrentJob();
    // Indexes outside the taken list, negative or too large, are ignored.
    if (a && Taken >= 0 && static_cast<size_t>(Taken) < a->taken.size()) a->taken[Taken].lost = true;
}

extern "C" VEL_EXPORT void com_TargetFlushed(int Lost) {
    if (velcore::ActiveJob* a = velcore::CurrentJob()) velcore::SettleTakenItems(*a, Lost != 0);
}
