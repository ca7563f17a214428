// The driver's check that a folder's statuses add up to the items its source
// listed, and what it makes of the folder's outcome.
#include "job.h"

#include <gtest/gtest.h>

namespace {

TEST(FolderCounts, AFolderIsCompleteOnlyWhenEveryListedItemHasAStatus) {
    struct Case {
        const char* name;
        int listed;
        std::vector<std::pair<int, int>> statuses;  // status, items
        int unaccounted;
        bool complete;
    } cases[] = {
        {"all converted", 3, {{ITEM_CONVERTED, 3}}, 0, true},
        {"passed over on purpose", 5, {{ITEM_CONVERTED, 2}, {ITEM_DUPLICATE, 1}, {ITEM_OUT_OF_RANGE, 1},
                                        {ITEM_SKIPPED, 1}}, 0, true},
        {"empty folder", 0, {}, 0, true},
        {"first page of the listing failed", 1200, {}, 1200, false},
        {"listing ended after its first page", 1200, {{ITEM_CONVERTED, 500}}, 700, false},
        {"an item the reader could not read", 3, {{ITEM_CONVERTED, 2}, {ITEM_FAILED, 1}}, 0, false},
        {"more statuses than items", 2, {{ITEM_CONVERTED, 3}}, -1, false},
    };
    for (const Case& c : cases) {
        velcore::FolderOutcome folder;
        folder.path = "Inbox";
        folder.sourceItems = c.listed;
        for (const auto& [status, items] : c.statuses) folder.byStatus[status] += items;
        velcore::CheckFolderCounts(folder);
        EXPECT_EQ(folder.unaccounted, c.unaccounted) << c.name;
        EXPECT_EQ(folder.Complete(), c.complete) << c.name;
    }
}

}  // namespace
