/*
 * Releases a folder run's item: com_Deallocate_All, then com_Deallocate.
 */
#include "folder_run.h"

#include "velcore.h"

void ReleaseItem(FolderRun& run) {
    com_Deallocate_All(run.Record, run.WorkDir);
    com_Deallocate(run.Record, run.WorkDir);
}
