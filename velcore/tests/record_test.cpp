#include "velcore.h"

#include "temp_dir.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

std::string PartFile(const std::string& dir, const mdat& record, int index) {
    char name[64];
    std::snprintf(name, sizeof name, PART_FILE_FORMAT, "", record.Gen, index);
    return dir + name;
}

class RecordTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        com_SetGlobal(GLOBAL_WORKDIR, 0, Dir().c_str());
        record_ = std::make_unique<mdat>();
        com_ResetObject(record_.get());
    }
    void TearDown() override {
        com_Deallocate(record_.get(), Dir().c_str());
        TempDirTest::TearDown();
    }

    // A part whose file exists, as a reader leaves it.
    mdat_part* AddPart(mdat& record, int type, const std::string& content) {
        mdat_part* part = com_AllocPart(&record);
        if (!part) return nullptr;
        part->PartType = type;
        part->Len = static_cast<int>(content.size());
        WriteFile(PartFile(Dir(), record, record.nparts), content);
        ++record.nparts;
        return part;
    }

    std::unique_ptr<mdat> record_;
};

TEST_F(RecordTest, AllocatorsStopAtTheListLimit) {
    struct Case {
        const char* name;
        int limit;
        void* (*alloc)(mdat*);
        int mdat::*count;
    };
    const Case cases[] = {
        {"part", MAX_PARTS, [](mdat* r) -> void* { return com_AllocPart(r); }, &mdat::nparts},
        {"recip", MAX_RECIPS, [](mdat* r) -> void* { return com_AllocRecip(r); }, &mdat::nrecip},
        {"forward", MAX_FORWARDS, [](mdat* r) -> void* { return com_AllocForward(r); }, &mdat::nforward},
        {"breakout", MAX_BREAKOUTS, [](mdat* r) -> void* { return com_AllocBreakout(r); }, &mdat::breakouts},
    };
    mdat& record = *record_;
    for (const Case& c : cases) {
        for (int i = 0; i < c.limit; ++i) {
            ASSERT_NE(c.alloc(&record), nullptr) << c.name << " " << i;
            ++(record.*c.count);
        }
        EXPECT_EQ(c.alloc(&record), nullptr) << c.name << " past the limit";
        EXPECT_EQ(record.*c.count, c.limit) << c.name;
    }
    record.nparts = -1;
    EXPECT_EQ(com_AllocPart(&record), nullptr);
    EXPECT_EQ(com_AllocPart(nullptr), nullptr);
}

TEST_F(RecordTest, AnUncountedElementIsHandedOutAgainCleared) {
    mdat_recip* first = com_AllocRecip(record_.get());
    ASSERT_NE(first, nullptr);
    std::strcpy(first->RecipEmail, "a@example.com");
    first->RecipType = RECIP_CC;
    mdat_recip* again = com_AllocRecip(record_.get());
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->RecipEmail[0], '\0');
    EXPECT_EQ(again->RecipType, 0);
}

TEST_F(RecordTest, NestedRecordsGetDistinctPartFileNames) {
    mdat& top = *record_;
    auto other = std::make_unique<mdat>();
    com_ResetObject(other.get());
    ASSERT_NE(AddPart(top, PART_TEXT, "body"), nullptr);
    ASSERT_NE(AddPart(top, PART_MESSAGE, ""), nullptr);
    mdat* nested = com_AllocSubMsg(&top, 1);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(top.PartList[1]->SubMsg, nested);
    ASSERT_NE(AddPart(*nested, PART_TEXT, "inner body"), nullptr);
    ASSERT_NE(AddPart(*nested, PART_MESSAGE, ""), nullptr);
    mdat* deeper = com_AllocSubMsg(nested, 1);
    ASSERT_NE(deeper, nullptr);
    ASSERT_NE(AddPart(*deeper, PART_TEXT, "innermost"), nullptr);

    std::set<int> gens;
    std::set<std::string> names;
    for (const mdat* r : {&top, nested, deeper, other.get()}) {
        EXPECT_GT(r->Gen, 0);
        EXPECT_LT(r->Gen, 1000);
        gens.insert(r->Gen);
        for (int i = 0; i < MAX_PARTS; ++i) names.insert(PartFile("", *r, i));
    }
    EXPECT_EQ(gens.size(), 4u);
    EXPECT_EQ(names.size(), 4u * MAX_PARTS);
    EXPECT_EQ(ReadFile(PartFile(Dir(), top, 0)), "body");
    EXPECT_EQ(ReadFile(PartFile(Dir(), *deeper, 0)), "innermost");
    com_Deallocate(other.get(), Dir().c_str());
}

TEST_F(RecordTest, SubMsgNeedsAnAllocatedPart) {
    EXPECT_EQ(com_AllocSubMsg(record_.get(), 0), nullptr);
    EXPECT_EQ(com_AllocSubMsg(record_.get(), -1), nullptr);
    EXPECT_EQ(com_AllocSubMsg(record_.get(), MAX_PARTS), nullptr);
    EXPECT_EQ(com_AllocSubMsg(nullptr, 0), nullptr);
}

TEST_F(RecordTest, ReleaseRemovesPartFilesAndASecondReleaseIsHarmless) {
    mdat& record = *record_;
    std::strcpy(record.GroupFolder, "root");
    record.SourceSystem = 5;
    record.TargetSystem = 9;
    std::strcpy(record.Subject, "hello");
    ASSERT_NE(AddPart(record, PART_TEXT, "body"), nullptr);
    ASSERT_NE(AddPart(record, PART_MESSAGE, ""), nullptr);
    mdat* nested = com_AllocSubMsg(&record, 1);
    ASSERT_NE(nested, nullptr);
    ASSERT_NE(AddPart(*nested, PART_FILE, "attachment"), nullptr);
    ASSERT_NE(com_AllocRecip(&record), nullptr);
    record.nrecip = 1;
    ASSERT_NE(com_AllocBreakout(&record), nullptr);  // allocated, never counted
    const std::vector<std::string> files = {PartFile(Dir(), record, 0), PartFile(Dir(), record, 1),
                                            PartFile(Dir(), *nested, 0)};
    WriteFile(Dir() + "unrelated.tmp", "keep");
    const int gen = record.Gen;

    com_Deallocate_All(&record, Dir().c_str());
    for (const std::string& file : files) EXPECT_FALSE(Exists(file)) << file;
    EXPECT_TRUE(Exists(Dir() + "unrelated.tmp"));
    EXPECT_EQ(record.nparts, 0);
    EXPECT_EQ(record.nrecip, 0);
    EXPECT_EQ(record.PartList[0], nullptr);
    EXPECT_EQ(record.BreakoutList[0], nullptr);
    EXPECT_STREQ(record.Subject, "");
    EXPECT_STREQ(record.GroupFolder, "root");
    EXPECT_EQ(record.SourceSystem, 5);
    EXPECT_EQ(record.TargetSystem, 9);
    EXPECT_EQ(record.Gen, gen);

    com_Deallocate(&record, Dir().c_str());
    EXPECT_EQ(record.nparts, 0);
    EXPECT_STREQ(record.GroupFolder, "root");
    // The record takes its own Gen back at its next use.
    ASSERT_NE(com_AllocPart(&record), nullptr);
    EXPECT_EQ(record.Gen, gen);
}

// A reset looks only at the slots the record was handed: also those a caller
// stopped counting must be freed (the leak checker sees any that is not), and
// none may keep what the last item put there.
TEST_F(RecordTest, ResetFreesEverySlotHandedOutAndLeavesNothingStale) {
    mdat& record = *record_;
    for (int i = 0; i < 3; ++i) {
        mdat_recip* recip = com_AllocRecip(&record);
        ASSERT_NE(recip, nullptr);
        std::strcpy(recip->RecipEmail, "old@example.com");
        ++record.nrecip;
    }
    record.nrecip = 1;  // counted down again by its caller
    ASSERT_NE(AddPart(record, PART_TEXT, "body"), nullptr);
    ASSERT_NE(com_AllocPart(&record), nullptr);  // never counted
    ASSERT_NE(com_AllocForward(&record), nullptr);
    std::strcpy(record.Subject, "old subject");
    std::strcpy(record.Email2, "old@example.com");
    const std::string file = PartFile(Dir(), record, 0);

    com_ResetObject(&record);
    EXPECT_FALSE(Exists(file));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(record.RecipList[i], nullptr) << i;
    EXPECT_EQ(record.PartList[0], nullptr);
    EXPECT_EQ(record.PartList[1], nullptr);
    EXPECT_EQ(record.ForwardList[0], nullptr);
    EXPECT_STREQ(record.Subject, "");
    EXPECT_STREQ(record.Email2, "");

    mdat_recip* again = com_AllocRecip(&record);
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->RecipEmail, "");
    // A second item that used fewer slots is released as completely.
    com_ResetObject(&record);
    EXPECT_EQ(record.RecipList[0], nullptr);
}

TEST_F(RecordTest, ResetAcceptsNoRecordAndReleasesWhatIsLeft) {
    com_ResetObject(nullptr);
    mdat& record = *record_;
    std::strcpy(record.GroupFolder, "Inbox");
    record.ObjectType = OBJ_APPT;
    ASSERT_NE(AddPart(record, PART_MESSAGE, ""), nullptr);
    ASSERT_NE(com_AllocSubMsg(&record, 0), nullptr);
    const std::string file = PartFile(Dir(), record, 0);
    com_ResetObject(&record);  // the job's work directory is set
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(record.nparts, 0);
    EXPECT_EQ(record.ObjectType, OBJ_MAIL);
    EXPECT_STREQ(record.GroupFolder, "Inbox");
    // What a source does not say: normal priority, busy.
    EXPECT_EQ(record.Priority, PRIORITY_NORMAL);
    EXPECT_EQ(record.Importance, IMPORTANCE_NORMAL);
    EXPECT_EQ(record.freetime, FREE_BUSY);
}

TEST_F(RecordTest, SizeAndAttachmentCount) {
    mdat& record = *record_;
    AddPart(record, PART_TEXT, std::string(100, 't'));
    AddPart(record, PART_FILE, std::string(3000, 'f'));
    AddPart(record, PART_LINK, "");
    AddPart(record, PART_MESSAGE, "");
    mdat* nested = com_AllocSubMsg(&record, 3);
    ASSERT_NE(nested, nullptr);
    AddPart(*nested, PART_FILE, std::string(50, 'n'));
    int size = -1, count = -1;
    EXPECT_EQ(com_CalcMdatSize(&record, &size, &count), 3150);
    EXPECT_EQ(size, 3150);
    EXPECT_EQ(count, 3);  // file, link, embedded message
    EXPECT_EQ(com_CalcMdatSize(nullptr, &size, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(RecordTest, AttachmentLimitInKilobytes) {
    mdat& record = *record_;
    AddPart(record, PART_TEXT, std::string(5000, 't'));  // bodies do not count
    mdat_part* file = AddPart(record, PART_FILE, std::string(2048, 'f'));
    ASSERT_NE(file, nullptr);
    com_SetGlobal(GLOBAL_WARNINGS, 0, "");
    struct Case { int limit; int expected; };
    for (const Case c : {Case{2, 0}, Case{1, -1}, Case{0, 0}, Case{-5, 0}})
        EXPECT_EQ(com_AttachSize(&record, Dir().c_str(), 7, c.limit), c.expected) << c.limit;
    // The part file's size decides, not a length the reader got wrong.
    file->Len = 10;
    EXPECT_EQ(com_AttachSize(&record, Dir().c_str(), 7, 1), -1);
    EXPECT_EQ(com_GetGlobal(GLOBAL_WARNINGS, nullptr, 0), 2);
}

}  // namespace
