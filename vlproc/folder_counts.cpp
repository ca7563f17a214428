/*
 * Turns one folder's outcome into numbers and words. NotMigrated sums what is left for a re-run,
 * and FolderCountsText lists every status count in kStatusNames order, then written, failed and
 * attachments, with a note for each flag set.
 */
#include "folder_counts.h"

#include <algorithm>

namespace {

// Indexed by status number like byStatus, so the order must follow the status values.
const char* const kStatusNames[velcore::kItemStatusCount] = {
    "converted", "duplicate", "out of range", "marker filtered", "subject filtered",
    "deleted in source", "skipped", "unreadable"};

}  // namespace

int NotMigrated(const velcore::FolderOutcome& f) {
    int reported = 0;
    for (int s = 0; s < velcore::kItemStatusCount; ++s) reported += f.byStatus[s];
    // Items listed but reported under no status, never below zero: 10 listed and 7 reported give
    // 3.
    const int neverRead = std::max(0, f.sourceItems - reported);
    return f.failed + f.byStatus[ITEM_FAILED] + neverRead;
}

std::string FolderCountsText(const velcore::FolderOutcome& f) {
    std::string text = f.path + " -> " + f.targetPath + ": " + std::to_string(f.sourceItems) + " items;";
    for (int s = 0; s < velcore::kItemStatusCount; ++s)
        text += std::string(s ? "," : "") + " " + kStatusNames[s] + " " + std::to_string(f.byStatus[s]);
    text += "; written " + std::to_string(f.written) + ", failed " + std::to_string(f.failed) +
            "; attachments " + std::to_string(f.attachments);
    if (f.unaccounted) text += " (items listed and never reported)";
    if (f.initWriteFailed) text += " (target folder could not be opened)";
    if (f.closeFailed) text += " (target folder could not be closed)";
    return text;
}
