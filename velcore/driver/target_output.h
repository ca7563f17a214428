// Handing a read item to the job's target and settling what the target
// answers: an item counts as written, adds its attachments to the folder's
// figure and is recorded as migrated only once the target holds it.
#pragma once

#include "active_job.h"
#include "mdat.h"

namespace velcore {

// The OutputMsg callback ConvertFolder gets: writes the record through the
// running job's target.
int OutputMsgCallback(mdat* record, const char* writeContext, const char* workDir, int itemIndex);

// The store of migrated items could not record `count` items the target
// holds: a re-run would write them again. Logged with the store's path and
// the system's error; the job stops and fails (the items count as
// unrecorded in `folder`, when given).
void StoreCouldNotRecord(ActiveJob& a, FolderOutcome* folder, size_t count);

// The target's flush point: the items it had taken are durable, or lost.
void SettleTakenItems(ActiveJob& a, bool lost);

}  // namespace velcore
