// The driver's check that a source accounted for every item it listed: each
// item a folder lists gets one status (converted, passed over, failed), so a
// reader that stops early or loses items without saying so is caught here.
#include "job.h"

#include <numeric>

namespace velcore {

void CheckFolderCounts(FolderOutcome& folder) {
    const int reported = std::accumulate(folder.byStatus.begin(), folder.byStatus.end(), 0);
    folder.unaccounted = folder.sourceItems - reported;
    if (folder.unaccounted > 0)
        com_Log("VL Error: folder %s listed %d items, but %d of them were neither read nor passed over",
                folder.path.c_str(), folder.sourceItems, folder.unaccounted);
    else if (folder.unaccounted < 0)
        com_Log("VL Error: folder %s listed %d items, but %d items were reported", folder.path.c_str(),
                folder.sourceItems, reported);
}

}  // namespace velcore
