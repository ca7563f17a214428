// Document libraries under /DOCLIB: listed as folders, each document handed
// on as one record with the description and the file of its latest version.
#include "gw_doc_library.h"
#include "gw_mail_capture.h"
#include "gw_wrapped_text.h"

namespace gw_testing {
namespace {

class DocLibraryTest : public MailReaderTest {
protected:
    void SetUp() override {
        MailReaderTest::SetUp();
        Switches("/DOCLIB");
    }
};

TEST_F(DocLibraryTest, EachDocumentBecomesOneRecordWithItsLatestVersion) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    // Only the libraries are listed: no mail folders, no trash.
    EXPECT_EQ(FolderTexts(), (std::vector<std::string>{"Empty Library {VL:0:FCLASS:0}",
                                                       "Team Documents {VL:0:FCLASS:0}"}));
    int count = -1, attachments = -1;
    ASSERT_EQ(ConvertListed("Team Documents", &count, &attachments), 0);
    EXPECT_EQ(capture_.statuses, (std::vector<int>{ITEM_CONVERTED, ITEM_CONVERTED}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(attachments, 2);
    ASSERT_EQ(capture_.written.size(), 2u);

    const Mail& plan = capture_.written[0];
    EXPECT_EQ(plan.subject, "Plan: Q1/Q2");
    EXPECT_EQ(plan.sender, "Ann Example");
    EXPECT_EQ(plan.senderEmail, "ann@example.org");
    EXPECT_EQ(plan.priority, PRIORITY_NORMAL);
    EXPECT_TRUE(Same(plan.date, Utc(3, 5, 2024, 16, 45, 10)));
    ASSERT_EQ(plan.parts.size(), 2u);
    EXPECT_EQ(plan.parts[0].type, PART_TEXT);
    EXPECT_EQ(plan.parts[0].name, "Message Text");
    EXPECT_EQ(plan.parts[0].bytes,
              "The plan for the first two quarters, agreed by the whole team in\n"
              "March; the figures follow the budget.\n");
    EXPECT_EQ(plan.parts[1].type, PART_FILE);
    EXPECT_EQ(plan.parts[1].name, "Plan_ Q1_Q2.csv");
    EXPECT_EQ(plan.parts[1].bytes, "quarter;amount\nQ1;10\nQ2;12\n");

    // A document without an author keeps no sender of the one before.
    const Mail& minutes = capture_.written[1];
    EXPECT_EQ(minutes.subject, "Minutes");
    EXPECT_EQ(minutes.sender, "");
    EXPECT_EQ(minutes.senderEmail, "");
    ASSERT_EQ(minutes.parts.size(), 2u);
    EXPECT_EQ(minutes.parts[1].name.find('/'), std::string::npos) << minutes.parts[1].name;
    EXPECT_EQ(minutes.parts[1].bytes, "we met");
    EXPECT_NE(Log().find("VL Warning: unable to get author"), std::string::npos);

    capture_ = {};
    ASSERT_EQ(ConvertListed("Empty Library", &count, &attachments), 0);
    EXPECT_TRUE(capture_.statuses.empty());
    EXPECT_EQ(count, 0);
}

// A document whose versions cannot be read is reported skipped and the walk
// goes on; one the target did not write is skipped too and not counted.
TEST_F(DocLibraryTest, UnreadableAndUnwrittenDocumentsAreSkipped) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    ExpectFirstUnreadableThenNoneWritten("Team Documents", "versions", "VL Warning: unable to get document version");
}

TEST(DocumentFileNameTest, SubjectAndTypeMakeOneSafeName) {
    const struct {
        std::string subject, type, name;
    } cases[] = {
        {"Plan: Q1/Q2", "doc", "Plan_ Q1_Q2.doc"},
        {std::string(130, 'a'), "txt", std::string(120, 'a') + ".txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(DocumentFileName(c.subject, c.type), c.name);
    // A type that names a path stays inside the one name.
    const std::string name = DocumentFileName("Minutes", "../../etc/passwd");
    EXPECT_EQ(name.rfind("Minutes.", 0), 0u) << name;
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_EQ(name.find(".."), std::string::npos) << name;
}

TEST(WriteDescriptionLinesTest, LinesEndWithTheWordThatReachesByte62) {
    const std::string umlauts(510, 'u');
    const struct {
        std::string text, written;
    } cases[] = {
        {std::string(58, 'a') + " bbbbbb cc", std::string(58, 'a') + " bbbbbb\ncc\n"},
        {"one\r\ntwo", "one two\n"},
        {"   leading", "leading\n"},
        {std::string(600, 'x'), std::string(511, 'x') + "\n" + std::string(89, 'x') + "\n"},
        // A two-byte character that would pass byte 511 starts the next line.
        {umlauts + "\xC3\xBC" + "z", umlauts + "\n\xC3\xBCz\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrittenBy(WriteDescriptionLines, c.text), c.written) << c.text.substr(0, 80);
    }
}

}  // namespace
}  // namespace gw_testing
