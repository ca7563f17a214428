// One record from the test encoder through the reader: fields, parts, names,
// recipients, forward entries and the checks on damaged lengths.
#include "cc_archive_builder.h"
#include "cc_record_fixture.h"
#include "velcore_intl.h"

#include <vector>

namespace {

// With no parts and only a subject item, the reader still creates one "Message Text" part of
// length 0 at archive part 0, and writes no file for it.
TEST_F(CcRecordTest, ARecordWithoutDescriptorsStillHasItsMessageTextPart) {
    CcTestRecord r;
    r.headItems = {TextItem(5, "Hello")};
    ASSERT_EQ(Decode(EncodeCcRecord(r)), CC_RECORD_DONE);
    ASSERT_EQ(record_->nparts, 1);
    EXPECT_STREQ(record_->PartList[0]->PartName, "Message Text");
    EXPECT_EQ(record_->PartList[0]->Len, 0);
    EXPECT_EQ(record_->PartList[0]->ArchivePartNo, 0);
    EXPECT_EQ(PartFile(0), "<none>");
    EXPECT_STREQ(record_->Subject, "Hello");
}

TEST_F(CcRecordTest, AMessageWithTextAttachmentRecipientsAndForwarders) {
    CcTestRecord r;
    const std::string text = "Caf\xE9 au lait\r\n" + std::string(700, 'x') + "\r\nend\r\n";
    r.parts = {{0, 1, false, text}, {1, 0, false, std::string(1500, '\x07')}};
    r.headItems = {TextItem(31, "J\xFCrgen"), TextItem(5, "Men\xFC\rsecond line"),
                   TextItem(7, "body"), TextItem(7, "head name.doc"), {22, "\x02"}};
    r.tailItems = {TextItem(3, "Ann Lee"), TextItem(11, "MIME:Bob"), TextItem(4, "Ch\xE8re"),
                   {7, ""}, TextItem(7, "r\xE9sum\xE9.doc")};
    r.forwarders = {"Carol", "Dan"};
    ASSERT_EQ(Decode(EncodeCcRecord(r)), CC_RECORD_DONE);

    // Input names are Latin-1 and the expected values are UTF-8, e.g. 0xFC becomes C3 BC.
    EXPECT_STREQ(record_->SenderName, "J\xC3\xBCrgen");
    // Only the text before the carriage return survives as the subject.
    EXPECT_STREQ(record_->Subject, "Men\xC3\xBC");
    EXPECT_EQ(record_->Priority, 2);
    EXPECT_STREQ(record_->SenderEmail, "");
    ASSERT_EQ(record_->nparts, 2);
    EXPECT_STREQ(record_->PartList[0]->PartName, "body");
    EXPECT_EQ(record_->PartList[0]->PartType, PART_TEXT);
    // Len is the stored size of the text, while the part file holds the converted text, one byte
    // longer for the é.
    EXPECT_EQ(record_->PartList[0]->Len, static_cast<int>(text.size()));
    EXPECT_EQ(PartFile(0), "Caf\xC3\xA9 au lait\r\n" + std::string(700, 'x') + "\r\nend\r\n");
    EXPECT_STREQ(record_->PartList[1]->PartName, "r\xC3\xA9sum\xC3\xA9.doc");
    EXPECT_EQ(record_->PartList[1]->PartType, PART_FILE);
    EXPECT_EQ(PartFile(1), std::string(1500, '\x07'));

    // Item 3 gives a To recipient and item 11 a Cc recipient; "MIME:Bob" arrives as plain "Bob".
    const std::vector<std::pair<std::string, int>> recips = {
        {"Ann Lee", RECIP_TO}, {"Bob", RECIP_CC}, {"Ch\xC3\xA8re", RECIP_TO}};
    ASSERT_EQ(record_->nrecip, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(record_->RecipList[i]->RecipName, recips[i].first);
        EXPECT_EQ(record_->RecipList[i]->RecipType, recips[i].second);
        EXPECT_STREQ(record_->RecipList[i]->RecipEmail, "");
    }
    ASSERT_EQ(record_->nforward, 2);
    EXPECT_STREQ(record_->ForwardList[0]->FwdName, "Carol");
    EXPECT_STREQ(record_->ForwardList[1]->FwdName, "Dan");

    // MsgDate is compared field by field with a FILETIME that com_Create_FileTime builds from the
    // expected calendar values.
    FILETIME want{};
    com_Create_FileTime(5, 12, 1997, 10, 30, 0, &want);
    EXPECT_EQ(record_->MsgDate.dwLowDateTime, want.dwLowDateTime);
    EXPECT_EQ(record_->MsgDate.dwHighDateTime, want.dwHighDateTime);
}

// A trailing date and time are stripped, but a lone time or a lone date stays. With cutDate,
// "report 1.doc" keeps only "report".
TEST_F(CcRecordTest, PartNamesLoseTheirTimeStamps) {
    const struct {
        std::string stored;
        bool cutDate;
        std::string want;
    } cases[] = {
        {"report.doc 12/05/97 10:30AM", false, "report.doc"},
        {"plan v2.txt 1/2/03 9:05P", false, "plan v2.txt"},
        {"notes 10:30", false, "notes 10:30"},
        {"a 12/05/97", false, "a 12/05/97"},
        {"report 1.doc", true, "report"},
    };
    for (const auto& c : cases) {
        CcTestRecord r;
        r.parts = {{1, 0, false, "data"}};
        r.tailItems = {TextItem(7, "Message Text"), TextItem(7, c.stored)};
        CcSettings s;
        s.cutDate = c.cutDate;
        ASSERT_EQ(Decode(EncodeCcRecord(r), s), CC_RECORD_DONE);
        EXPECT_EQ(record_->PartList[1]->PartName, c.want) << c.stored;
        // record_ is reused across cases, so it is emptied before the next decode.
        com_Deallocate_All(record_.get(), work_.c_str());
    }
}

// Item 15 after a recipient is appended as " at PO1" only with includeCcPo. The PO2 item after the
// sender item leaves SenderName untouched in both runs.
TEST_F(CcRecordTest, PostOfficesJoinRecipientsOnlyWhenAsked) {
    for (const bool include : {false, true}) {
        CcTestRecord r;
        r.tailItems = {TextItem(3, "Ann Lee"), TextItem(15, "PO1"), TextItem(1, "Sender"),
                       TextItem(15, "PO2")};
        CcSettings s;
        s.includeCcPo = include;
        ASSERT_EQ(Decode(EncodeCcRecord(r), s), CC_RECORD_DONE);
        ASSERT_EQ(record_->nrecip, 1);
        EXPECT_STREQ(record_->RecipList[0]->RecipName, include ? "Ann Lee at PO1" : "Ann Lee");
        EXPECT_STREQ(record_->SenderName, "Sender");
        com_Deallocate_All(record_.get(), work_.c_str());
    }
}

TEST_F(CcRecordTest, RecipientsBeyondTheLimitAreDropped) {
    CcTestRecord r;
    r.tailItems = {TextItem(3, "One"), TextItem(3, "Two"), TextItem(3, "Three")};
    // With a limit of 2, the third recipient is not added.
    ASSERT_EQ(Decode(EncodeCcRecord(r), {}, 2), CC_RECORD_DONE);
    EXPECT_EQ(record_->nrecip, 2);
}

// A marked extra block is passed over; where the descriptor's bytes are not
// marked they are the start of the tail block.
TEST_F(CcRecordTest, OnlyAMarkedExtraBlockIsPassedOver) {
    CcTestRecord marked;
    marked.extra = std::string("\x78\x9F", 2) + Items({TextItem(3, "From extra")});
    marked.tailItems = {TextItem(11, "Tail")};
    CcTestRecord unmarked;
    unmarked.tailItems = {TextItem(3, "Tail")};
    unmarked.unmarkedExtraSize = 6;
    // Both records must yield exactly the one recipient "Tail". In the marked record, the item 3
    // inside the extra block ("From extra") never becomes a recipient.
    for (const CcTestRecord& r : {marked, unmarked}) {
        ASSERT_EQ(Decode(EncodeCcRecord(r)), CC_RECORD_DONE);
        ASSERT_EQ(record_->nrecip, 1);
        EXPECT_STREQ(record_->RecipList[0]->RecipName, "Tail");
        com_Deallocate_All(record_.get(), work_.c_str());
    }
}

// The page is a 128-byte image header (byte 0 is 10, byte 2 is 3) followed by one coded line.
TEST_F(CcRecordTest, FaxPagesBecomePcxUnlessStoredAsTiff) {
    std::string page(128, '\0');
    page[0] = 10;
    page[2] = 3;
    page += std::string("\x4D\x9A\x80", 3);  // one white line
    CcTestRecord r;
    r.parts = {{1, 4, false, page}, {2, 4, false, page}};
    r.tailItems = {TextItem(7, "Message Text"), TextItem(7, "page 1"), TextItem(7, "PAGE 2.TIF")};
    ASSERT_EQ(Decode(EncodeCcRecord(r)), CC_RECORD_DONE);
    // "page 1" is renamed with its space replaced and a .PCX extension. Len 128 + 16 is the header
    // plus the single line written twice, 8 bytes each, as "FFFFFFFFFFFFDBFF" in fax_pcx_test.
    EXPECT_STREQ(record_->PartList[1]->PartName, "page-1.PCX");
    EXPECT_EQ(record_->PartList[1]->Len, 128 + 16);
    EXPECT_EQ(PartFile(1).size(), 128u + 16u);
    // A part already named .TIF keeps its stored bytes unchanged and is flagged as a fax image.
    EXPECT_STREQ(record_->PartList[2]->PartName, "PAGE 2.TIF");
    EXPECT_EQ(PartFile(2), page);
    EXPECT_EQ(record_->PartList[2]->FaxImage, 1);
}

// Any nonzero skip flag passes the part's data over.
TEST_F(CcRecordTest, SkippedPartsAreNotExtracted) {
    // Each flag value is tried in turn. The skipped part gets Len 0 and no file, while the next
    // part and the tail are still read in full.
    for (const uint16_t flag : {1, 2, 0x0100, 0xFFFF}) {
        CcTestRecord r;
        r.parts = {{1, 0, flag, "skipped"}, {2, 0, 0, "kept"}};
        r.tailItems = {TextItem(3, "After")};
        ASSERT_EQ(Decode(EncodeCcRecord(r)), CC_RECORD_DONE) << flag;
        EXPECT_EQ(PartFile(1), "<none>") << flag;
        EXPECT_EQ(record_->PartList[1]->Len, 0);
        EXPECT_EQ(PartFile(2), "kept") << flag;
        EXPECT_EQ(record_->nrecip, 1);
        com_Deallocate_All(record_.get(), work_.c_str());
    }
}

// Damaged lengths: a part number the part list cannot hold, a part that runs
// past the record's end, and a tail block beyond its buffer.
// Parts whose descriptors cannot be the record's own would take one
// another's data: the record is not handed on.
TEST_F(CcRecordTest, PartDescriptorsThatCannotBeTheRecordsAreDamaged) {
    const struct {
        const char* name;
        std::vector<CcTestPart> parts;
    } cases[] = {
        {"a number beyond the descriptors", {{700, 0, false, "lost"}, {1, 0, false, "kept"}}},
        {"one part twice", {{0, 1, false, "text"}, {0, 0, false, "file"}}},
        {"a fax image without its image header", {{0, 1, false, "text"}, {1, 4, false, "short"}}},
    };
    // Each case must return the descriptor-specific code and set a damage message, not the general
    // CC_RECORD_DAMAGED.
    for (const auto& c : cases) {
        CcTestRecord r;
        r.parts = c.parts;
        r.tailItems = {TextItem(3, "After")};
        const char* damage = nullptr;
        EXPECT_EQ(Decode(EncodeCcRecord(r), {}, 5000, &damage), CC_RECORD_DESCRIPTORS_DAMAGED) << c.name;
        EXPECT_NE(damage, nullptr) << c.name;
        com_Deallocate_All(record_.get(), work_.c_str());
    }
}

// A header that counts fewer part descriptors than the record holds leaves
// the data of the uncounted parts where the tail block should begin: those
// bytes belong to no part, and the record fails rather than arrive without
// its text or attachment.
TEST_F(CcRecordTest, PartsLeftOutOfThePartCountAreDamage) {
    const struct {
        const char* name;
        std::vector<CcTestPart> parts;
        int count;
    } cases[] = {
        {"text and attachment counted as none", {{0, 1, 0, "The text.\r\n"}, {1, 0, 0, "a,b\r\n1,2\r\n"}}, 0},
        {"text and attachment counted as one", {{0, 1, 0, "The text.\r\n"}, {1, 0, 0, "a,b\r\n1,2\r\n"}}, 1},
        {"a binary attachment left out", {{0, 1, 0, "Hi.\r\n"}, {1, 0, 0, std::string(700, '\xC3')}}, 1},
        {"a long text left out", {{0, 1, 0, std::string(3000, 'x')}}, 0},
    };
    // descriptorCount is written below the real number of parts. Every case must then give
    // CC_RECORD_DAMAGED with a message, even though the head and tail items are well formed.
    for (const auto& c : cases) {
        CcTestRecord r;
        r.parts = c.parts;
        r.descriptorCount = c.count;
        r.headItems = {TextItem(31, "Ann Lee"), TextItem(5, "Figures")};
        r.tailItems = {TextItem(3, "Bob Smith"), TextItem(7, "Message Text"), TextItem(7, "figures.csv")};
        const char* damage = nullptr;
        EXPECT_EQ(Decode(EncodeCcRecord(r), {}, 5000, &damage), CC_RECORD_DAMAGED) << c.name;
        EXPECT_NE(damage, nullptr) << c.name;
        com_Deallocate_All(record_.get(), work_.c_str());
    }
}

// The record's length and its parts disagree: which bytes are the data and
// which the tail cannot be told, so nothing of the record is handed on.
TEST_F(CcRecordTest, APartRunningPastTheRecordIsDamaged) {
    CcTestRecord r;
    r.parts = {{1, 0, false, std::string(1000, 'a')}, {2, 0, false, "whole"}};
    r.lengthAdjust = -400;
    const std::string bytes = EncodeCcRecord(r);
    // The header's length and the file are both cut by 400 bytes.
    ASSERT_EQ(Decode(bytes.substr(0, bytes.size() - 400)), CC_RECORD_DAMAGED);
    // Neither part file is left behind, not even one for the first part.
    EXPECT_EQ(PartFile(1), "<none>");
    EXPECT_EQ(PartFile(2), "<none>");
}

// After "First", the tail holds 1000 items of 100 bytes each. None of them adds a recipient, and
// the recipient item placed after them is not read.
TEST_F(CcRecordTest, ATailLargerThanItsBufferIsCut) {
    CcTestRecord r;
    r.tailItems = {TextItem(3, "First")};
    for (int i = 0; i < 1000; ++i) r.tailItems.push_back(TextItem(99, std::string(100, 'z')));
    r.tailItems.push_back(TextItem(3, "Beyond the buffer"));
    ASSERT_EQ(Decode(EncodeCcRecord(r)), CC_RECORD_DONE);
    ASSERT_EQ(record_->nrecip, 1);
    EXPECT_STREQ(record_->RecipList[0]->RecipName, "First");
}

TEST_F(CcRecordTest, AHeadBlockCutShortIsDamaged) {
    CcTestRecord r;
    r.headItems = {TextItem(5, std::string(100, 's'))};
    const std::string bytes = EncodeCcRecord(r);
    // Only 40 bytes reach the reader, too few to hold the 100-byte subject item.
    EXPECT_EQ(Decode(bytes.substr(0, 40)), CC_RECORD_DAMAGED);
}

}  // namespace
