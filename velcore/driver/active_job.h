// The job that RunJob is running, for the callbacks and per-item services
// that modules reach without a context argument. One job per process.
#pragma once

#include "duplicate_store.h"
#include "job.h"
#include "module_loader.h"

#include <string>
#include <vector>

namespace velcore {

// How the target takes items: WriteMsg, or one of the optional families.
enum class WriteFamily { Messages, Addresses, Calendars, Tasks };

struct ActiveJob {
    const JobDescription* job = nullptr;
    JobObserver* observer = nullptr;
    const ModuleEntryPoints* target = nullptr;  // the target module's entry points
    WriteFamily family = WriteFamily::Messages;
    FolderOutcome* folder = nullptr;  // the folder being converted, if any
    DuplicateStore* duplicates = nullptr;
    bool stop = false;
    // The job stopped because its store of migrated items could not record
    // an item: it failed, it was not stopped on request.
    bool storeFailed = false;
    // The item a reader last asked about; recorded once the target holds it
    // durably, so readers that never record their items are covered too.
    bool hasPending = false;
    std::string pendingFolder, pendingItem;
    // Items the target answered WRITE_TAKEN for and has not yet reported
    // durable: recorded at its next flush point, or never.
    struct TakenItem {
        FolderOutcome* folder = nullptr;
        bool hasKey = false;
        std::string duplicateFolder, duplicateItem;
        bool lost = false;  // the target reported this one lost on its own
        int attachments = 0;  // counted into the folder's figure once held
    };
    std::vector<TakenItem> taken;
    // The target passed over the item it was last given (WRITE_SKIPPED): the
    // reader's status for it counts as skipped, whatever it reports.
    bool targetSkipped = false;
    // The record of the item the target just failed, until the reader
    // reports that item or lets go of the record: readers report an item the
    // target refused as skipped, and it is no item passed over on purpose.
    const mdat* failedRecord = nullptr;
};

// The running job, or null outside RunJob (the console's own calls).
ActiveJob* CurrentJob();
void SetCurrentJob(ActiveJob* job);

}  // namespace velcore
