// Whole archives through the folder reader: deleted and damaged records,
// files that are not archives, the hand-on of each item and the record count.
#include "archive_test_files.h"
#include "cc_archive.h"
#include "cc_archive_builder.h"
#include "record_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Collects what the folder reader's callbacks report during one test; SetUp clears it, and tests
// that read more than once clear it again between reads.
struct Seen {
    std::vector<int> statuses;
    std::vector<std::string> subjects;  // of the items handed to OutputMsg
    std::vector<int> itemNumbers;
    int stopAfter = -1;  // StatusMsg sets the stop flag at this report
};

// A function-local static, because the free callbacks Output and Status receive no fixture pointer
// and can reach shared state only through it.
Seen& Log() {
    static Seen seen;
    return seen;
}

// Records each handed-on item's subject and item number, and checks that every item arrives typed
// as mail; returns 0 each time.
int Output(mdat* r, const char*, const char*, int item) {
    Log().subjects.push_back(r->Subject);
    Log().itemNumbers.push_back(item);
    EXPECT_EQ(r->ObjectType, OBJ_MAIL);
    return 0;
}

// Records each status. With the default stopAfter of -1 the stop flag is never set, since the
// list's size is at least 1 after a push.
int Status(mdat*, const char*, int status, int*, int*, int* stop) {
    Log().statuses.push_back(status);
    if (static_cast<int>(Log().statuses.size()) == Log().stopAfter) *stop = 1;
    return 0;
}

// A mail with a text part numbered 0 and a file part numbered 1 (kinds 1 and 0, skip flag 0), plus
// two tail items of type 7 that name the parts.
CcTestRecord Message(const std::string& subject) {
    CcTestRecord r;
    r.headItems = {TextItem(5, subject)};
    r.parts = {{0, 1, false, "Body of " + subject + "\r\n"}, {1, 0, false, "attachment"}};
    r.tailItems = {TextItem(7, "Message Text"), TextItem(7, "a.bin")};
    return r;
}

class CcArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { Log() = {}; }

    std::string Write(const std::string& name, const std::string& bytes) {
        std::ofstream(work_ + name, std::ios::binary) << bytes;
        return work_ + name;
    }

    // Writes the bytes to folder.cca and reads them. run_ is a member, so that tests can check
    // ItemCount and AttachCount after the read returns.
    int ReadArchive(const std::string& bytes, const CcSettings& settings = {}) {
        const std::string path = Write("folder.cca", bytes);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        RecordPtr record = NewRecord(work_);
        run_ = FolderRun{record.get(), Output, Status, "", {"", "", ""}, 0,
                                &record->MsgDate, work_.c_str(), "folder"};
        const CcReadContext context{settings, 5000, work_.c_str()};
        const int rc = ReadCcArchive(f, run_, context);
        std::fclose(f);
        return rc;
    }

    TestDir dir_{"ccarc"};
    // Initialised from dir_, which is declared first and therefore constructed before this member.
    std::string work_ = dir_.Text();
    FolderRun run_{};
};

TEST_F(CcArchiveTest, EveryRecordIsHandedOnWithItsAttachments) {
    const int rc = ReadArchive(EncodeCcRecord(Message("one")) + EncodeCcRecord(Message("two")) +
                               EncodeCcRecord(Message("three")));
    EXPECT_EQ(rc, CC_FOLDER_DONE);
    EXPECT_EQ(Log().subjects, (std::vector<std::string>{"one", "two", "three"}));
    // Item numbers count from 0 in reading order.
    EXPECT_EQ(Log().itemNumbers, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Log().statuses, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(run_.ItemCount, 3);
    // One attachment per message: only the file part is counted, not the text part.
    EXPECT_EQ(run_.AttachCount, 3);
    // Part files are released after each item.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 1);
}

TEST_F(CcArchiveTest, DeletedRecordsAreReportedAndSkippedUnlessUndeleted) {
    CcTestRecord deleted = Message("gone");
    deleted.deleted = true;
    const std::string bytes = EncodeCcRecord(deleted) + EncodeCcRecord(Message("kept"));
    ASSERT_EQ(ReadArchive(bytes), CC_FOLDER_DONE);
    // A deleted record gives a status but no Output call.
    EXPECT_EQ(Log().statuses, (std::vector<int>{ITEM_DELETED_IN_SOURCE, 0}));
    EXPECT_EQ(Log().subjects, (std::vector<std::string>{"kept"}));

    Log() = {};
    CcSettings undelete;
    undelete.undelete = true;
    ASSERT_EQ(ReadArchive(bytes, undelete), CC_FOLDER_DONE);
    EXPECT_EQ(Log().subjects, (std::vector<std::string>{"gone", "kept"}));
}

TEST_F(CcArchiveTest, AFileThatIsNotAnArchiveIsRefusedBeforeAnyItem) {
    CcTestRecord odd = Message("odd");
    // ORs into plain header byte 29, the high byte of the descriptor count, so two parts read as a
    // count of 258.
    odd.byte29 = 1;
    EXPECT_EQ(ReadArchive(EncodeCcRecord(odd)), CC_FOLDER_NOT_AN_ARCHIVE);
    // The refusal comes before any status is reported.
    EXPECT_TRUE(Log().statuses.empty());

    Log() = {};
    EXPECT_EQ(ReadArchive("From: someone\r\nSubject: not an archive at all\r\n\r\n"),
              CC_FOLDER_NOT_AN_ARCHIVE);
    EXPECT_TRUE(Log().statuses.empty());

    // A file with a sound record is an archive: the header test is not made
    // of each record.
    Log() = {};
    // The odd record passes once a sound record follows it, and it is handed on with the others.
    EXPECT_EQ(ReadArchive(EncodeCcRecord(odd) + EncodeCcRecord(Message("one"))), CC_FOLDER_DONE);
    EXPECT_EQ(Log().subjects, (std::vector<std::string>{"odd", "one"}));
}

// A damaged record is a failed item, counted among the folder's records;
// the records after it arrive, found again where its length leads nowhere.
TEST_F(CcArchiveTest, DamagedRecordsAreFailedItems) {
    CcTestRecord shortRecord = Message("short");
    // The length goes negative, below the 32-byte header.
    shortRecord.lengthAdjust = -10000;  // a record length below 32
    CcTestRecord longHead = Message("long head");
    // Each item takes 2 + 101 bytes, so 60 items plus the two 20-byte descriptors make alen 32 +
    // 40 + 6180 = 6252.
    longHead.headItems.assign(60, TextItem(99, std::string(100, 'h')));  // alen above 5032
    CcTestRecord longer = Message("longer");
    // Adds 2^30 to the length.
    longer.lengthAdjust = 1 << 30;  // a length past the end of the file
    CcTestRecord shorter = Message("shorter");
    // The expectation for this case counts two failed statuses before "after" arrives.
    shorter.lengthAdjust = -30;  // its parts run past the record's end
    const std::string good = EncodeCcRecord(Message("good")), after = EncodeCcRecord(Message("after"));
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> subjects;
        std::vector<int> statuses;
    } cases[] = {
        {"short length", good + EncodeCcRecord(shortRecord) + after, {"good", "after"}, {0, ITEM_FAILED, 0}},
        {"long head block", good + EncodeCcRecord(longHead) + after, {"good", "after"}, {0, ITEM_FAILED, 0}},
        {"length past the end", good + EncodeCcRecord(longer) + after, {"good", "after"}, {0, ITEM_FAILED, 0}},
        {"length past the end of the last record", good + EncodeCcRecord(longer), {"good"}, {0, ITEM_FAILED}},
        {"length inside the record", good + EncodeCcRecord(shorter) + after,
         {"good", "after"}, {0, ITEM_FAILED, ITEM_FAILED, 0}},
        {"header cut by the end of the file", good + after.substr(0, 20), {"good"}, {0, ITEM_FAILED}},
        {"record cut by the end of the file", good + after.substr(0, 100), {"good"}, {0, ITEM_FAILED}},
        {"damaged first header", EncodeCcRecord(shortRecord) + good + after, {"good", "after"},
         {ITEM_FAILED, 0, 0}},
    };
    for (const auto& c : cases) {
        Log() = {};
        EXPECT_EQ(ReadArchive(c.bytes), CC_FOLDER_DONE) << c.name;
        EXPECT_EQ(Log().subjects, c.subjects) << c.name;
        EXPECT_EQ(Log().statuses, c.statuses) << c.name;
        // The record count must equal the number of statuses, failed ones included.
        EXPECT_EQ(CountCcRecords(work_ + "folder.cca"), static_cast<int>(c.statuses.size())) << c.name;
    }
}

TEST_F(CcArchiveTest, TheStopFlagEndsTheFolder) {
    // Stop is set at the second status report, so only "one" reaches Output, yet the read still
    // ends CC_FOLDER_DONE.
    Log().stopAfter = 2;
    ASSERT_EQ(ReadArchive(EncodeCcRecord(Message("one")) + EncodeCcRecord(Message("two")) +
                          EncodeCcRecord(Message("three"))),
              CC_FOLDER_DONE);
    EXPECT_EQ(Log().subjects, (std::vector<std::string>{"one"}));
}

TEST_F(CcArchiveTest, RecordsAreCountedDeletedOnesIncluded) {
    CcTestRecord deleted = Message("gone");
    deleted.deleted = true;
    const std::string path = Write("COUNT.CCA", EncodeCcRecord(Message("a")) +
                                                    EncodeCcRecord(deleted) +
                                                    EncodeCcRecord(Message("b")));
    EXPECT_EQ(CountCcRecords(path), 3);
    CcTestRecord shortRecord = Message("short");
    shortRecord.lengthAdjust = -10000;
    // A damaged record still counts as a record, giving 2.
    EXPECT_EQ(CountCcRecords(Write("BAD.CCA", EncodeCcRecord(Message("a")) + EncodeCcRecord(shortRecord))), 2);
    // A missing file counts 0.
    EXPECT_EQ(CountCcRecords(work_ + "missing.cca"), 0);
}

TEST_F(CcArchiveTest, ArchivesAreListedByExtensionInAnyCase) {
    // Only names ending in ".cca" in any letter case are listed; "cca" alone and notes.txt are
    // not.
    for (const char* name : {"b.cca", "A.CCA", "c.CcA", "notes.txt", "cca"}) Write(name, "");
    EXPECT_EQ(ListCcArchives(work_), (std::vector<std::string>{"A.CCA", "b.cca", "c.CcA"}));
    // A missing directory gives an empty list.
    EXPECT_TRUE(ListCcArchives(work_ + "missing/").empty());
}

}  // namespace
