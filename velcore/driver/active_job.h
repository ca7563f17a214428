// The job that RunJob is running, for the callbacks and per-item services
// that modules reach without a context argument. One job per process.
#pragma once

#include "duplicate_store.h"
#include "job.h"
#include "module_loader.h"

#include <string>

namespace velcore {

// How the target takes items: WriteMsg, or one of the optional families.
enum class WriteFamily { Messages, Addresses, Calendars, Tasks };

struct ActiveJob {
    const JobDescription* job = nullptr;
    JobObserver* observer = nullptr;
    const LoadedModule* target = nullptr;
    WriteFamily family = WriteFamily::Messages;
    FolderOutcome* folder = nullptr;  // the folder being converted, if any
    DuplicateStore* duplicates = nullptr;
    bool stop = false;
    // The item a reader last asked about; marked once the target took it, so
    // readers that never record their items are covered too.
    bool hasPending = false;
    std::string pendingFolder, pendingItem;
};

// The running job, or null outside RunJob (the console's own calls).
ActiveJob* CurrentJob();
void SetCurrentJob(ActiveJob* job);

}  // namespace velcore
