// What a mail item's content becomes: report and meeting-request bodies,
// categories and follow-up fields, recipients by every address source, the
// global address list, Internet headers, HTML charsets and UTF-7, entry-id
// reads and .msg copies.
#include "mapi/mapi_imsg.h"
#include "mapi_gal.h"
#include "mapi_loop_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using mapi_testing::Calls;
using mapi_testing::MapiReadLoopTest;

// The declaration put in front of an HTML body whose charset was converted; the expectation
// appends the charset name and the rest of the tag.
constexpr char kMeta[] = "<META http-equiv=\"Content-Type\" content=\"text/html; charset=";

using MapiItemContentTest = MapiReadLoopTest;

// A non-delivery report becomes one text part. It holds the body, then a "NOT delivered" block
// with the date, subject, the display-to list ending in "; " and an empty cc line. The item's
// recipient table is not passed on.
TEST_F(MapiItemContentTest, ANonDeliveryReportEndsWithItsBlockAndHasNoRecipients) {
    Open(R"({"props": {"0x001A001E": "REPORT.IPM.Note.NDR", "0x1000001F": "Undeliverable\n",
                       "0x0049001E": "Plans", "0x0074001E": "Ann Example; Bob Example; Cy Example; Dee Example; Eve",
                       "0x004E0040": "2024-03-05T14:07:00Z"},
             "recipients": [{"0x3001001F": "Ann", "0x0C150003": 1, "0x3003001E": "ann@example.com"}]})");
    Convert();
    ASSERT_EQ(Calls().parts.size(), 1u);
    const std::string& text = Calls().parts[0];
    // rfind with position 0 can only match at the start, so comparing it with 0 is a starts-with
    // check.
    EXPECT_EQ(text.rfind("Message Text|1|Undeliverable\r\nThe following message was NOT delivered:\r\n\r\nDate: ", 0), 0u)
        << text;
    EXPECT_NE(text.find("\r\nSubject: Plans\r\n"
                        "To: Ann Example; Bob Example; Cy Example; Dee Example; Eve; \r\n"
                        "cc: \r\n\r\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(Calls().recips.empty());
}

TEST_F(MapiItemContentTest, AReadReportWithoutTimesSaysSo) {
    // With no time in the item the block says "(No date found)", and a missing subject prints as
    // "<Unknown>".
    Open(R"({"props": {"0x001A001E": "REPORT.IPM.Note.IPNRN", "0x1000001F": "Read\n"}})");
    Convert();
    ASSERT_EQ(Calls().parts.size(), 1u);
    EXPECT_EQ(Calls().parts[0], "Message Text|1|Read\r\nThe following message was read at (No date found):\r\n\r\n"
                                "Subject: <Unknown>\r\nTo: \r\ncc: \r\n\r\n");
}

// A meeting request gives two parts. The original HTML body comes first as "Original Message.htm"
// with flag 0. Then comes a notice text that ends with the location and the original plain body.
// The location and start time from the named properties also go to the header.
TEST_F(MapiItemContentTest, AMeetingRequestBecomesANoticeWithTheOriginalAsAFile) {
    Open(R"({"props": {"0x001A001E": "IPM.Schedule.Meeting.Request", "0x1000001F": "Agenda",
                       "0x1013001E": "<p>Agenda</p>",
                       "{00062002-0000-0000-C000-000000000046}/id:0x820D/0x0040": "2024-03-05T14:00:00Z",
                       "{00062002-0000-0000-C000-000000000046}/id:0x820E/0x0040": "2024-03-05T15:00:00Z",
                       "{00062002-0000-0000-C000-000000000046}/id:0x8208/0x001F": "Room 4"}})");
    Convert();
    ASSERT_EQ(Calls().parts.size(), 2u);
    EXPECT_EQ(Calls().parts[0].rfind("Original Message.htm|0|", 0), 0u) << Calls().parts[0];
    const std::string& text = Calls().parts[1];
    EXPECT_EQ(text.rfind("Message Text|1|Dear User:\r\n\r\nYour Exchange/Outlook email has been migrated.", 0), 0u)
        << text;
    const std::string tail = "\r\nLocation: Room 4\r\n\r\nOriginal Message:\r\n\r\nAgenda";
    // std::min keeps the start of the substring at zero or above, so a text shorter than the tail
    // fails the comparison instead of throwing.
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail) << text;
    EXPECT_STREQ(Calls().header.Location, "Room 4");
    EXPECT_NE(Calls().header.StartDate.dwHighDateTime, 0u);
}

// The keyword values are joined with ";" in order, and the non-ASCII letter survives. The
// follow-up text and date come from their named properties, and the follow-up date shares its low
// word with the reminder time.
TEST_F(MapiItemContentTest, CategoriesFollowUpAndFlagStates) {
    const std::string item = R"({"props": {"0x001A001E": "IPM.Note", "0x10900003": 2, "0x10950003": 6,
        "{00020329-0000-0000-C000-000000000046}/name:Keywords/0x101F": ["Red", "Blue \u00e9"],
        "{00062008-0000-0000-C000-000000000046}/id:0x8530/0x001F": "Call back",
        "{00062008-0000-0000-C000-000000000046}/id:0x8502/0x0040": "2024-03-05T14:00:00Z"}})";
    Open(item);
    // With source and target the same system, the two flag values 2 and 6 are packed as (2 << 16)
    // | 6.
    record_.SourceSystem = record_.TargetSystem = 6;  // one kind of system: flag and icon pass through
    Convert();
    EXPECT_STREQ(Calls().header.Categories, "Red;Blue \u00e9");
    EXPECT_STREQ(Calls().header.FollowUpText, "Call back");
    EXPECT_NE(Calls().header.FollowUpDate.dwHighDateTime, 0u);
    EXPECT_EQ(Calls().header.FollowUpDate.dwLowDateTime, Calls().header.ReminderTime.dwLowDateTime);
    EXPECT_EQ(Calls().header.FollowUpStatus, (2 << 16) | 6);

    // With a different target, the same item's follow-up status collapses to 1.
    record_.TargetSystem = 39;
    Convert();
    EXPECT_EQ(Calls().header.FollowUpStatus, 1);
}

TEST_F(MapiItemContentTest, RecipientsTakeEveryAddressSource) {
    const std::string gal = machine_->Dir() + "gal.txt";
    std::ofstream(gal) << "debug: GAL Entry: Dan Example;dan@example.com;/o=x/cn=dan\r\n"
                          "no prefix here\n"
                          "debug: GAL Entry: dan example;other@example.com;/o=x/cn=other\n";
    Open(R"({"props": {"0x001A001E": "IPM.Note", "0x0C1A001F": "Dan Example", "0x0C1F001E": "/o=x/cn=dan"},
             "recipients": [
               {"0x3001001F": "Dan Example", "0x0C150003": 1, "0x3003001E": "/o=x/cn=dan", "0x3002001E": "EX"},
               {"0x3001001F": "Fay Unknown", "0x0C150003": 2, "0x3003001E": "/o=x/cn=fay", "0x3002001E": "EX"},
               {"0x3001001F": "Eve Smith", "0x0C150003": 3},
               {"0x3001001F": "=?utf-8?q?Caf=C3=A9?=", "0x0C150003": 1, "0x403E001E": "cafe@example.com"}]})",
         "/D51^/GAL^" + gal + "^");
    writeContext_ = "/fn./ln@corp.example";
    Convert();
    EXPECT_EQ(Calls().sender, "Dan Example <dan@example.com>");
    // The leading number follows the recipient type: 1 gives 3, 2 gives 11 and 3 gives 12. The
    // encoded-word name is decoded to Café, and its address comes from its other address property.
    const std::vector<std::string> recips = {"3|Dan Example|dan@example.com", "11|Fay Unknown|fay.unknown@corp.example",
                                             "12|Eve Smith|eve.smith@corp.example", "3|Caf\u00e9|cafe@example.com"};
    EXPECT_EQ(Calls().recips, recips);

    // Without a naming rule, an address-book recipient keeps its X.500 address.
    writeContext_.clear();
    Convert();
    ASSERT_EQ(Calls().recips.size(), 4u);
    EXPECT_EQ(Calls().recips[1], "11|Fay Unknown|/o=x/cn=fay");
}

TEST_F(MapiItemContentTest, ALoneRecipientNamingSeveralPeopleIsSplit) {
    const std::string item = R"({"props": {"0x001A001E": "IPM.Note"},
             "recipients": [{"0x3001001F": "Ann Example, Bob <bob>, \"Quoted\", Cy", "0x0C150003": 1}]})";
    // A single recipient whose name lists several people is split at the commas. The part that is
    // only a quoted word is dropped. "Bob <bob>" is used as its own address, and the other names
    // get an empty address.
    Open(item);
    Convert();
    const std::vector<std::string> split = {"3|Ann Example|", "3|Bob <bob>|Bob <bob>", "3|Cy|"};
    EXPECT_EQ(Calls().recips, split);

    // With splitting off, the quotes are still removed, but the name stays one recipient.
    Settings().splitRecipients = false;  // /D93
    Convert();
    EXPECT_EQ(Calls().recips, std::vector<std::string>{"3|Ann Example, Bob <bob>, Quoted, Cy|"});
}

TEST_F(MapiItemContentTest, InternetHeadersAreCutAndGiveAnX500SenderItsAddress) {
    // Under /EIH the headers become a text part with LF line ends, cut before the body.
    // Content-Type and its folded continuation line are left out. The From address replaces the
    // X.500 sender address.
    Open(R"({"props": {"0x001A001E": "IPM.Note", "0x0C1F001E": "/O=X/OU=Y/CN=DAN",
                       "0x007D001E": "Received: by x\r\nContent-Type: multipart/mixed;\r\n\tboundary=b\r\nFrom: \"Dan\" <dan@example.com>\r\nSubject: s\r\n\r\nbody"}})",
         "/EIH^");
    Convert();
    ASSERT_EQ(Calls().parts.size(), 2u);
    EXPECT_EQ(Calls().parts[1], "Internet Headers.txt|11|Received: by x\nFrom: \"Dan\" <dan@example.com>\nSubject: s\n");
    EXPECT_EQ(Calls().sender.substr(Calls().sender.find('<')), "<dan@example.com>");
}

TEST_F(MapiItemContentTest, HtmlBodiesAreDeclaredAndFreedOfUtf7) {
    // UTF-16 HTML comes out as UTF-8, declared so; UTF-7 runs are decoded,
    // "+-" stays.
    Open(R"({"props": {"0x001A001E": "IPM.Note", "0x10130102": "3C0070003E00E900AC203C002F0070003E00"}})");
    Convert();
    ASSERT_FALSE(Calls().parts.empty());
    EXPECT_EQ(Calls().parts[0], "HTML Part|9|" + std::string(kMeta) + "utf-8\">\n<p>\u00e9\u20ac</p>");

    // TearDown then SetUp reset the fixture, so the second item runs as if in a fresh test.
    TearDown();
    SetUp();
    // The UTF-7 runs turn back into the tag characters while "+-" stays as written. No declaration
    // is added to this ANSI body, and its own meta tag is left alone.
    Open(R"({"props": {"0x001A001E": "IPM.Note", "0x1013001E": "+ADw-p+AD4-a+-b <meta http-equiv=x>"}})");
    Convert();
    ASSERT_FALSE(Calls().parts.empty());
    EXPECT_EQ(Calls().parts[0], "HTML Part|9|<p>a+-b <meta http-equiv=x>");
}

TEST_F(MapiItemContentTest, EntryIdsReadMessagesFromAFileOrOne) {
    // Under /EID the Message-ID becomes the entry id in hexadecimal, and the .msg file is named
    // after it.
    Open(R"({"props": {"0x001A001E": "IPM.Note", "0x0037001F": "first"}},
            {"props": {"0x001A001E": "IPM.Note", "0x0037001F": "second"}})",
         "/EID^");
    Convert();
    ASSERT_EQ(Calls().subjects.size(), 2u);
    const std::string second = Calls().header.MessageId;  // the entry id, in hexadecimal
    EXPECT_EQ(std::string(Calls().header.MsgFile), second + ".msg");

    const std::string file = machine_->Dir() + "eids.txt";
    // Both lines holding the hex id read the second message. The blank line and "not-hex" are
    // passed over, so two items are read with status 0 each. The ", kept.msg" suffix does not
    // change the file name.
    std::ofstream(file) << second << ", kept.msg\r\n\nnot-hex\n" << second << "\n";
    Settings().entryId = file;
    // Clearing Seen drops the calls of the earlier run; the work directory is put back because the
    // reset clears it too.
    Calls() = mapi_testing::Seen{};
    Calls().workDir = work_;
    Convert();
    EXPECT_EQ(Calls().subjects, (std::vector<std::string>{"second", "second"}));
    EXPECT_EQ(items_, 2);
    EXPECT_EQ(Calls().statuses, (std::vector<int>{0, 0}));
    EXPECT_EQ(std::string(Calls().header.MsgFile), second + ".msg");

    // The setting may hold one entry id instead of a file path. Then one message is read and no
    // status is recorded.
    Settings().entryId = second;
    Calls() = mapi_testing::Seen{};
    Calls().workDir = work_;
    Convert();
    EXPECT_EQ(Calls().subjects, std::vector<std::string>{"second"});
    EXPECT_TRUE(Calls().statuses.empty());
    EXPECT_EQ(items_, 1);
}

TEST_F(MapiItemContentTest, AMsgCopyCarriesTheItem) {
    // Under /D54 a .msg copy follows the text part. Its bytes start right after the name prefix
    // with the compound-file signature, and the copy does not count as an attachment.
    Open(R"({"props": {"0x001A001E": "IPM.Note", "0x0037001F": "copied", "0x1000001F": "text"},
             "recipients": [{"0x3001001F": "Ann", "0x0C150003": 1, "0x3003001E": "ann@example.com"}]})",
         "/D54^");
    Convert();
    ASSERT_EQ(Calls().parts.size(), 2u);
    EXPECT_EQ(Calls().parts[1].rfind("Outlook Message.msg|0|", 0), 0u);
    EXPECT_EQ(attachments_, 0) << "the copy is not counted as an attachment";
    EXPECT_EQ(Calls().parts[1].find("\xD0\xCF\x11\xE0"), std::string("Outlook Message.msg|0|").size());

    // A part limit of 0 leaves only the text part.
    Settings().msgPartLimit = 0;  // /D181 0: one part is already too many
    Convert();
    EXPECT_EQ(Calls().parts.size(), 1u);
}

TEST_F(MapiItemContentTest, DomainRecipientsGoToTheUsersFile) {
    // The users file is removed first, so only this run's lines are read back. It is read after
    // Logoff. Only the recipient whose domain matches the listed domain is written, whatever the
    // case of either.
    std::filesystem::create_directories(machine_->Dir() + "appdata/Velmora");
    std::ofstream(machine_->Dir() + "appdata/Velmora/pstdomains.txt") << "Example.com\n";
    std::filesystem::remove(machine_->Dir() + "appdata/Velmora/pstusers_unsorted.txt");
    Open(R"({"props": {"0x001A001E": "IPM.Note"},
             "recipients": [{"0x3001001F": "Ann", "0x0C150003": 1, "0x3003001E": "ann@EXAMPLE.com"},
                            {"0x3001001F": "Bo", "0x0C150003": 1, "0x3003001E": "bo@elsewhere.org"}]})",
         "/D294^");
    Convert();
    Logoff(1);
    EXPECT_EQ(mapi_testing::ReadWhole(machine_->Dir() + "appdata/Velmora/pstusers_unsorted.txt"), "ann@EXAMPLE.com\n");
}

}  // namespace

namespace {

TEST_F(MapiItemContentTest, RowFieldsUnderTheirSwitches) {
    // Each row starts from default settings, with source 6 and target 39. The follow-up status
    // therefore collapses to 1 unless /D139 keeps the packed value. The Message-ID stops at its
    // first blank unless /D71 puts the representing name there. /D218 instead puts that name in
    // the file name.
    Open(R"({"props": {"0x001A001E": "IPM.Note", "0x0044001E": "Boss", "0x10900003": 2, "0x10950003": 6,
                       "0x1035001E": "<m1@example.com> extra"}})");
    struct Case {
        const char* name;
        void (*set)(MapiSettings&);
        const char* messageId;
        const char* msgFile;
        int followUp;
    };
    const Case cases[] = {
        // The Message-ID is the item's own, to its first blank, whatever the switches.
        {"none", [](MapiSettings&) {}, "<m1@example.com>", "", 1},
        {"/D27", [](MapiSettings& s) { s.messageId = true; }, "<m1@example.com>", "", 1},
        {"/D71", [](MapiSettings& s) { s.representingAsMessageId = true; }, "Boss", "", 1},
        {"/D218", [](MapiSettings& s) { s.representingAsMsgFile = true; }, "<m1@example.com>", "Boss", 1},
        {"/D139", [](MapiSettings& s) { s.keepFollowUp = true; }, "<m1@example.com>", "", (2 << 16) | 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings() = MapiSettings{};
        c.set(Settings());
        record_.SourceSystem = 6;
        record_.TargetSystem = 39;
        Convert();
        EXPECT_STREQ(Calls().header.MessageId, c.messageId);
        EXPECT_STREQ(Calls().header.MsgFile, c.msgFile);
        EXPECT_EQ(Calls().header.FollowUpStatus, c.followUp);
    }
}

}  // namespace

namespace {

TEST_F(MapiItemContentTest, AnAnsiSubjectIsReadInTheItemsCodePage) {
    // Under /NOUNICODE the ANSI subject is read in the item's code page, 1252, and still comes out
    // as "café".
    Open(R"({"props": {"0x001A001E": "IPM.Note", "0x0037001E": "caf\u00e9", "0x3FDE0003": 1252}})", "/NOUNICODE^");
    Convert();
    EXPECT_EQ(Calls().subjects, std::vector<std::string>{"caf\u00e9"});
}

}  // namespace
