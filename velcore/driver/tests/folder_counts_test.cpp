// The driver's check that a folder's statuses add up to the items its source
// listed, and what it makes of the folder's outcome.
#include "active_job.h"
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

// A reader whose switches chose its items (a list, a range) says how many it
// listed; the check then holds it to that count.
TEST(FolderCounts, AReaderThatChoosesItsItemsGivesItsOwnListing) {
    velcore::JobDescription job;
    velcore::ActiveJob active;
    active.job = &job;
    velcore::FolderOutcome folder;
    folder.sourceItems = 4;
    folder.byStatus[ITEM_CONVERTED] = 2;
    velcore::SetCurrentJob(&active);
    com_FolderListed(2);  // outside a folder: nothing
    EXPECT_EQ(folder.sourceItems, 4);
    active.folder = &folder;
    com_FolderListed(2);
    velcore::SetCurrentJob(nullptr);
    velcore::CheckFolderCounts(folder);
    EXPECT_TRUE(folder.Complete());
    EXPECT_EQ(folder.sourceItems, 2);
}

}  // namespace
