// The readers' hand-on under each module's rules: which items are asked
// about duplicates, which go to output, and what an output item carries on.
#include "archive_test_files.h"
#include "item_handoff.h"
#include "record_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Seen {
    std::vector<int> statuses;
    std::vector<bool> hashed;  // com_MsgIsDuplicate was asked before the report
    int outputs = 0;
    bool stop = false;
};

Seen& Log() {
    static Seen seen;
    return seen;
}

int Output(mdat*, const char*, const char*, int) {
    ++Log().outputs;
    return 0;
}

int Status(mdat* r, const char*, int status, int*, int*, int* stop) {
    Log().statuses.push_back(status);
    Log().hashed.push_back(std::any_of(std::begin(r->ItemHash), std::end(r->ItemHash),
                                       [](unsigned char b) { return b != 0; }));
    *stop = Log().stop ? 1 : 0;
    return 0;
}

class ArchiveHandOnTest : public ::testing::Test {
protected:
    void SetUp() override { Log() = {}; }

    // Hands on a record with the subject "hello" and one attachment of 4 KB;
    // the attachments callback counts its calls in Readied and answers 2.
    ArchiveItemEnd HandOn(const ArchiveHandOnRules& rules, int* Readied) {
        SetText(record_->Subject, sizeof record_->Subject, "hello");
        AddPart(record_.get(), work_, PART_FILE, "big.bin", std::string(4096, 'x'));
        return ArchiveHandOnItem(run_, rules, [Readied] {
            ++*Readied;
            return 2;
        });
    }

    TestDir dir_{"handon"};
    std::string work_ = dir_.Text();
    RecordPtr record_ = NewRecord(work_);
    FolderRun run_{record_.get(), Output, Status, "", {"", "", ""}, 0,
                          &record_->MsgDate, work_.c_str(), "folder"};
};

TEST_F(ArchiveHandOnTest, DuplicatesAreAskedAsTheModuleRulesSay) {
    struct Case {
        bool duplicateOverrides;
        const char* search;
        int status;
        bool asked;
    };
    const Case cases[] = {
        {true, "", ITEM_CONVERTED, true},
        {true, "absent", ITEM_SKIPPED, true},
        {false, "", ITEM_CONVERTED, true},
        {false, "absent", ITEM_SKIPPED, false},
    };
    for (const Case& c : cases) {
        Log() = {};
        run_ = FolderRun{record_.get(), Output, Status, "", {c.search, "", ""}, 0,
                                &record_->MsgDate, work_.c_str(), "folder"};
        com_ResetObject(record_.get());
        int readied = 0;
        ArchiveHandOnRules rules;
        rules.duplicateOverrides = c.duplicateOverrides;
        EXPECT_EQ(HandOn(rules, &readied), ArchiveItemEnd::Next);
        const bool converted = c.status == ITEM_CONVERTED;
        EXPECT_EQ(Log().statuses, std::vector<int>{c.status}) << c.search;
        EXPECT_EQ(Log().hashed, std::vector<bool>{c.asked}) << c.duplicateOverrides << c.search;
        // Only an item that goes out is readied, counted and numbered.
        EXPECT_EQ(readied, converted ? 1 : 0);
        EXPECT_EQ(Log().outputs, converted ? 1 : 0);
        EXPECT_EQ(run_.ItemCount, converted ? 1 : 0);
        EXPECT_EQ(run_.AttachCount, converted ? 2 : 0);
        EXPECT_EQ(record_->nparts, 0);
    }
}

TEST_F(ArchiveHandOnTest, TheStopFlagEndsTheFolderWithoutOutput) {
    Log().stop = true;
    int readied = 0;
    EXPECT_EQ(HandOn({}, &readied), ArchiveItemEnd::StopFolder);
    EXPECT_EQ(Log().outputs, 0);
    EXPECT_EQ(run_.ItemCount, 0);
    EXPECT_EQ(run_.AttachCount, 0);
    EXPECT_EQ(record_->nparts, 0);
}

// An item whose attachment is over the run's limit (1 KB here) is passed
// over and counted as skipped; the next item is read and handed on.
TEST_F(ArchiveHandOnTest, AnItemOverTheAttachmentLimitIsSkippedAndTheNextHandedOn) {
    ASSERT_TRUE(com_OpenJobLog(work_.c_str(), 7, 0));
    run_.MaxAttachSize = 1;
    int readied = 0;
    EXPECT_EQ(HandOn({}, &readied), ArchiveItemEnd::Next);
    com_ResetObject(record_.get());
    SetText(record_->Subject, sizeof record_->Subject, "small");
    AddPart(record_.get(), work_, PART_FILE, "small.bin", std::string(512, 'x'));
    EXPECT_EQ(ArchiveHandOnItem(run_, {}, [] { return 1; }), ArchiveItemEnd::Next);
    EXPECT_EQ(Log().statuses, (std::vector<int>{ITEM_SKIPPED, ITEM_CONVERTED}));
    EXPECT_EQ(Log().outputs, 1);
    EXPECT_EQ(run_.ItemCount, 1);
    EXPECT_EQ(run_.AttachCount, 1);  // the skipped item's are not counted
    const std::string log = ReadWholeFile(dir_.Path() / "vllog-7.txt");
    EXPECT_NE(log.find("attachment \"big.bin\" has 4096 bytes, over the limit of 1 KB"), std::string::npos) << log;
}

}  // namespace
