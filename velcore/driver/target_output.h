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

// The target's flush point: the items it had taken are durable, or lost.
void SettleTakenItems(ActiveJob& a, bool lost);

}  // namespace velcore
