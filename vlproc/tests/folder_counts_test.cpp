// What a folder leaves for the re-run.
#include "folder_counts.h"

#include <gtest/gtest.h>

namespace {

struct NotMigratedCase {
    const char* name;
    int sourceItems, converted, skipped, duplicates, unreadable, written, failed;
    int notMigrated;
};

// Each case's expected count follows from its numbers. In "the job stopped after 17", 1 failed
// write plus 13 items never read (30 − 17) gives 14. A failed write also reported as skipped still
// counts once. Three statuses for two listed items give 0, not a negative count.
TEST(FolderCounts, NotMigratedAreTheFailedTheUnreadableAndTheNeverRead) {
    const NotMigratedCase cases[] = {
        {"all written", 30, 28, 1, 1, 0, 28, 0, 0},
        {"the target failed some", 30, 30, 0, 0, 0, 16, 14, 14},
        {"a reader that reports a failed write as skipped", 30, 16, 14, 0, 0, 16, 14, 14},
        {"the job stopped after 17", 30, 17, 0, 0, 0, 16, 1, 14},
        {"unreadable items", 5, 3, 0, 0, 2, 3, 0, 2},
        {"statuses beyond the listing", 2, 3, 0, 0, 0, 3, 0, 0},
    };
    for (const NotMigratedCase& c : cases) {
        SCOPED_TRACE(c.name);
        velcore::FolderOutcome f;
        f.sourceItems = c.sourceItems;
        f.byStatus[ITEM_CONVERTED] = c.converted;
        f.byStatus[ITEM_SKIPPED] = c.skipped;
        f.byStatus[ITEM_DUPLICATE] = c.duplicates;
        f.byStatus[ITEM_FAILED] = c.unreadable;
        f.written = c.written;
        f.failed = c.failed;
        EXPECT_EQ(NotMigrated(f), c.notMigrated);
    }
}

}  // namespace
