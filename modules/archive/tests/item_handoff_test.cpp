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
    FolderRun run_{record_.get(), Output, Status, "", {"", "", ""}, 1,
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
        run_ = FolderRun{record_.get(), Output, Status, "", {c.search, "", ""}, 1,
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
    EXPECT_EQ(readied, 0);
    EXPECT_EQ(record_->nparts, 0);
}

// The run's attachment limit is 1 KB.
TEST_F(ArchiveHandOnTest, AnUndetachedAttachmentIsLoggedOnlyWhereAsked) {
    ASSERT_TRUE(com_OpenJobLog(work_.c_str(), 7, 0));
    int readied = 0;
    ArchiveHandOnRules rules;
    rules.logUndetached = true;
    HandOn(rules, &readied);
    com_ResetObject(record_.get());
    HandOn({}, &readied);
    const std::string log = ReadWholeFile(dir_.Path() / "vllog-7.txt");
    size_t lines = 0;
    for (size_t at = log.find("VL Info: unable to detach attachment"); at != std::string::npos;
         at = log.find("VL Info: unable to detach attachment", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_EQ(Log().outputs, 2);  // handed on either way
}

}  // namespace
