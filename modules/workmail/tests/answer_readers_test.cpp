/*
 * Checks the readers of laid-out EWS answers, where every tag and every text stands on a line of
 * its own. The checks also cover the base64 and date helpers and the record routines that fill
 * recipients and write bodies. kContact is one such answer, shared by the element, entry and
 * category tests. Tests that need files take them from WorkDirTest's Dir(), and RecordTest frees
 * its record's allocations before the directory goes away.
 */
#include "answer_readers.h"
#include "ews_base64.h"
#include "ews_dates.h"
#include "item_routines.h"

#include "filetime_ticks.h"
#include "velcore_intl.h"
#include "workmail_fixture.h"

#include <cstdio>
#include <memory>

namespace {

// An answer as the answer writer lays it out.
const char kContact[] =
    "<t:Contact>\r\n<t:Subject>\r\nAnn &amp; Bob\r\n</t:Subject>\r\n"
    "<t:DisplayName>\r\n\xE2\x80\x8B" "Ann\xC2\xA0Smith\r\n</t:DisplayName>\r\n"
    "<t:PhysicalAddresses>\r\n<t:Entry Key=\"Home\">\r\n<t:Street>\r\nHome Road 1\r\n</t:Street>\r\n"
    "</t:Entry>\r\n<t:Entry Key=\"Business\">\r\n<t:Street>\r\nMain St 5\r\n</t:Street>\r\n"
    "</t:Entry>\r\n<t:Entry Key=\"Other\">\r\n<t:Street/>\r\n<t:City>\r\nOslo\r\n</t:City>\r\n"
    "</t:Entry>\r\n</t:PhysicalAddresses>\r\n<t:EmailAddresses>\r\n"
    "<t:Entry Key=\"EmailAddress1\">\r\nann@example.com\r\n</t:Entry>\r\n</t:EmailAddresses>\r\n"
    "<t:Categories>\r\n<t:String>\r\nRed\r\n</t:String>\r\n<t:String>\r\nBlue\r\n</t:String>\r\n"
    "</t:Categories>\r\n</t:Contact>\r\n";

// The output is prefilled with 'x' so that unterminated text shows. A miss reads "<not found>",
// and found receives the raw result.
std::string Element(const char* answer, const char* element, const char* key = nullptr,
                    size_t cap = 256, int* found = nullptr) {
    std::vector<char> out(cap, 'x');
    const int result = GetElementText(answer, element, out.data(), cap, key);
    if (found) *found = result;
    return result ? std::string(out.data()) : "<not found>";
}

TEST(GetElementText, ValuesOfElementsAndEntries) {
    struct Case { const char* element; const char* key; const char* value; };
    const Case cases[] = {
        {"Subject", nullptr, "Ann & Bob"},
        {"DisplayName", nullptr, "Ann Smith"},  // zero-width space dropped, no-break space a blank
        {"Street", "Business", "Main St 5"},
        {"Street", "Home", "Home Road 1"},
        {"Street", "Other", "<not found>"},  // an empty element ends the search
        {"City", "Business", "<not found>"},  // the entry ends first
        {"City", "Other", "Oslo"},
        {nullptr, "EmailAddress1", "ann@example.com"},
        {"Street", "Missing", "<not found>"},
        {"Location", nullptr, "<not found>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Element(kContact, c.element, c.key), c.value)
            << (c.element ? c.element : "-") << " " << (c.key ? c.key : "-");
}

TEST(GetElementText, StaysInsideItsOutputAndCutsOnACharacter) {
    const char answer[] = "<t:Subject>\r\n\xC3\xA9t\xC3\xA9 &amp; more\r\n</t:Subject>\r\n";
    struct Case { size_t cap; const char* value; };
    // The cap includes the terminating NUL, and the text is cut back to a whole character. Cap 2
    // leaves one byte, too few for the leading two-byte character, so the result is "". Cap 5
    // leaves four bytes, but the next character after the first three bytes needs two, so three
    // bytes remain. Cap 8 holds all seven bytes: two two-byte characters, "t", a blank and the
    // decoded '&'.
    const Case cases[] = {{2, ""}, {3, "\xC3\xA9"}, {4, "\xC3\xA9t"}, {5, "\xC3\xA9t"},
                          {6, "\xC3\xA9t\xC3\xA9"}, {8, "\xC3\xA9t\xC3\xA9 &"}};
    for (const Case& c : cases) {
        // One byte past the cap stays 'x', which catches any write beyond the output.
        std::vector<char> out(c.cap + 1, 'x');
        EXPECT_EQ(GetElementText(answer, "Subject", out.data(), c.cap, nullptr), 1);
        EXPECT_STREQ(out.data(), c.value) << c.cap;
        EXPECT_EQ(out[c.cap], 'x') << "wrote past the output, cap " << c.cap;
    }
}

TEST(AnswerReaders, BadAnswersReadAsNotFound) {
    // Each answer stops short inside an element, an entry, a category list or an id attribute.
    const char* answers[] = {"", "not xml at all", "<t:Subject>", "<t:Subject>\r",
                             "<t:Entry Key=\"Business\">", "<t:Entry Key=\"Business\">\r\n<t:Street>",
                             "<t:Categories>\r\n<t:String>", "<t:ItemId Id=\"abc"};
    for (const char* answer : answers) {
        std::string value = Element(answer, "Subject");
        // A cut answer may read as missing or as empty, but not as text.
        EXPECT_TRUE(value == "<not found>" || value.empty()) << answer;
        value = Element(answer, "Street", "Business");
        EXPECT_TRUE(value == "<not found>" || value.empty()) << answer;
        mdat record{};
        ParseCategories(answer, &record);
        EXPECT_STREQ(record.Categories, "") << answer;
        std::string copy = answer;
        // RemoveElement only has to return on a cut answer; nothing about the result is checked.
        RemoveElement(copy.data(), "Subject");
    }
}

TEST(AnswerReaders, LinesCategoriesAndRemoval) {
    // CRLF and a bare LF both end a line, a no-break space reads as a blank, and the last line
    // counts without a line end.
    const char* cursor = "one\r\ntwo\xC2\xA0words\nlast";
    char line[64];
    std::vector<std::string> lines;
    while (NextAnswerLine(&cursor, line, sizeof line) == 0) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two words", "last"}));

    mdat record{};
    EXPECT_EQ(ParseCategories(kContact, &record), 1);
    // Categories are joined with ';' in the order the answer gives them.
    EXPECT_STREQ(record.Categories, "Red;Blue");

    char answer[] = "<t:A>\r\nx\r\n</t:A>\r\n<t:Body>\r\ny\r\n</t:Body>\r\n<t:B/>\r\n";
    RemoveElement(answer, "Body");
    // The element is removed from its opening tag through its closing tag, inner lines included.
    // The line end after it stays, hence the doubled CRLF.
    EXPECT_STREQ(answer, "<t:A>\r\nx\r\n</t:A>\r\n\r\n<t:B/>\r\n");
}

class AnswerFileTest : public WorkDirTest {};

TEST_F(AnswerFileTest, ItemIdsOfAnAnswerFile) {
    const std::string path = Dir() + "find.xml";
    WriteWholeFile(path, "<t:Items>\r\n<t:ItemId Id=\"AAA=\" ChangeKey=\"CK1\"/>\r\n"
                         "<t:ItemId Id=\"BBB\"/>\r\n<t:ItemId Id=\"A&amp;B&#43;\" ChangeKey=\"K&lt;\"/>\r\n"
                         "</t:Items>\r\n");
    FILE* answer = std::fopen(path.c_str(), "rb");
    ASSERT_NE(answer, nullptr);
    // Each id and key here fits an eight-byte buffer with its NUL once its entities are decoded.
    char id[8], key[8];
    ASSERT_EQ(NextItemId(answer, id, sizeof id, key, sizeof key), 1);
    EXPECT_STREQ(id, "AAA=");
    EXPECT_STREQ(key, "CK1");
    ASSERT_EQ(NextItemId(answer, id, sizeof id, key, sizeof key), 1);
    EXPECT_STREQ(id, "BBB");
    // An ItemId without a ChangeKey gives an empty key.
    EXPECT_STREQ(key, "");
    // Ids are attribute values: their entities are decoded.
    ASSERT_EQ(NextItemId(answer, id, sizeof id, key, sizeof key), 1);
    EXPECT_STREQ(id, "A&B+");
    EXPECT_STREQ(key, "K<");
    // Past the last ItemId of the file, the result is 0.
    EXPECT_EQ(NextItemId(answer, id, sizeof id, key, sizeof key), 0);
    std::fclose(answer);
}

// One outcome per response message, with its code and the id it names.
TEST_F(AnswerFileTest, ResponseOutcomesInOrder) {
    const std::string path = Dir() + "create.xml";
    WriteWholeFile(path, "<m:ResponseMessages>\n<m:CreateItemResponseMessage ResponseClass=\"Success\">\n"
                         "<m:ResponseCode>\nNoError\n</m:ResponseCode>\n<m:Items>\n<t:Contact>\n"
                         "<t:ItemId Id=\"X&amp;1\" ChangeKey=\"C1\"/>\n</t:Contact>\n</m:Items>\n"
                         "</m:CreateItemResponseMessage>\n<m:CreateItemResponseMessage ResponseClass=\"Error\">\n"
                         "<m:MessageText>\nNo room.\n</m:MessageText>\n<m:ResponseCode>\nErrorQuotaExceeded\n"
                         "</m:ResponseCode>\n</m:CreateItemResponseMessage>\n</m:ResponseMessages>\n");
    const auto outcomes = ResponseOutcomes(path);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes[0].success);
    EXPECT_EQ(outcomes[0].id, "X&1");
    EXPECT_EQ(outcomes[0].changeKey, "C1");
    EXPECT_FALSE(outcomes[1].success);
    EXPECT_EQ(outcomes[1].code, "ErrorQuotaExceeded");
    // A file that does not exist gives no outcomes.
    EXPECT_TRUE(ResponseOutcomes(Dir() + "none.xml").empty());
}

TEST_F(AnswerFileTest, DecodesAnElementIntoAFile) {
    const std::string answer = Dir() + "item.xml", out = Dir() + "mime.eml";
    WriteWholeFile(answer, "<t:Message>\r\n<t:MimeContent CharacterSet=\"UTF-8\">\r\n"
                           "SGVsbG8sIFdvcmxkIQ==\r\n</t:MimeContent>\r\n<t:IsRead>\r\ntrue\r\n"
                           "</t:IsRead>\r\n</t:Message>\r\n");
    int isRead = -1;
    // The base64 text of MimeContent is decoded into the file, and isRead comes from IsRead in the
    // same answer.
    EXPECT_EQ(DecodeElementToFile(answer.c_str(), out.c_str(), "MimeContent", &isRead), 1);
    EXPECT_EQ(ReadWholeFile(out), "Hello, World!");
    EXPECT_EQ(isRead, 1);
    // "Content" matches only a whole tag name, never the end of MimeContent.
    EXPECT_EQ(DecodeElementToFile(answer.c_str(), out.c_str(), "Content", nullptr), 0);
    EXPECT_EQ(DecodeElementToFile((Dir() + "none.xml").c_str(), out.c_str(), "MimeContent", nullptr), 0);
}

TEST(Base64, QuadsAndTexts) {
    struct Case { const char* quad; int bytes; unsigned char first; };
    // The padding sets the byte count: two '=' leave one byte, one leaves two, none leaves three.
    // '/' and '+' are 63 and 62 in base64, so the first eight bits are all ones, 0xFF.
    const Case cases[] = {{"QQ==", 1, 'A'}, {"QUI=", 2, 'A'}, {"QUJD", 3, 'A'}, {"/+==", 1, 0xFF}};
    for (const Case& c : cases) {
        unsigned char out[3];
        EXPECT_EQ(DecodeBase64Quad(c.quad, 4, out), c.bytes) << c.quad;
        EXPECT_EQ(out[0], c.first) << c.quad;
    }
    // Longer than any fixed buffer: decoded in place.
    std::string text;
    for (int i = 0; i < 30000; ++i) text += "QUJD";
    // 30000 quads of three bytes each give 90000 bytes.
    EXPECT_EQ(DecodeBase64Text(text.data()), 90000);
    EXPECT_EQ(text.substr(0, 6), "ABCABC");
}

TEST(EwsDates, ParseAndFormat) {
    FILETIME expected{};
    // The arguments run month, day, year, then hours, minutes and seconds, as the parsed text
    // below shows.
    ASSERT_TRUE(com_Create_FileTime(3, 4, 2020, 5, 6, 7, &expected));
    FILETIME date{};
    EXPECT_EQ(ParseEwsDate("2020-03-04T05:06:07Z", &date), 1);
    EXPECT_EQ(FileTimeTicks(date), FileTimeTicks(expected));
    char text[32];
    FormatEwsDate(text, sizeof text, date);
    EXPECT_STREQ(text, "2020-03-04T05:06:07Z");
    EXPECT_EQ(ParseEwsDate("2020-03-04T05:06", &date), 1);
    // Missing seconds read as zero, seven seconds before the full date.
    EXPECT_EQ(FileTimeTicks(date), FileTimeTicks(expected) - 7 * kTicksPerSecond);
    // A fraction of a second and an offset do not stop this form from parsing.
    EXPECT_EQ(ParseEwsDate("2020-03-04-05:06:07.123+02:00", &date), 1);
    // Each of these gives 0: empty, cut short, a blank in place of T, no minutes, not a date at
    // all, or month 13.
    for (const char* bad : {"", "2020-03", "2020-03-04 05:06", "2020-03-04T05", "x", "2020-13-01T00:00"})
        EXPECT_EQ(ParseEwsDate(bad, &date), 0) << bad;
}

// A birthday goes as its day's midnight UTC and comes back as the day whose
// midnight lies nearest: a client that stored its own midnight east or west
// of Greenwich keeps the day.
TEST(EwsDates, Birthdays) {
    EXPECT_EQ(BirthdayToEws("04/23/1985"), "1985-04-23T00:00:00Z");
    // February 30 does not exist, so there is no EWS date.
    EXPECT_EQ(BirthdayToEws("02/30/1985"), "");
    // The two-digit year becomes 1984, a leap year, so the 29th stands.
    EXPECT_EQ(BirthdayToEws("2/29/84"), "1984-02-29T00:00:00Z");
    EXPECT_EQ(BirthdayToEws("Christmas"), "");
    // Each stored time lies nearest the midnight that opens April 23. 15:00 on the 22nd is nine
    // hours before it, and 08:00 on the 23rd is eight hours after it.
    for (const char* stored : {"1985-04-23T00:00:00Z", "1985-04-22T15:00:00Z", "1985-04-23T08:00:00Z"})
        EXPECT_EQ(BirthdayFromEws(stored), "04/23/1985") << stored;
    EXPECT_EQ(BirthdayFromEws(""), "");
}

class RecordTest : public WorkDirTest {
protected:
    // The record's allocations are freed while the work directory still exists.
    void TearDown() override {
        com_Deallocate_All(record_.get(), Dir().c_str());
        WorkDirTest::TearDown();
    }
    std::unique_ptr<mdat> record_ = std::make_unique<mdat>();
};

TEST_F(RecordTest, RecipientsUpToTheLimit) {
    gOrigEWSUser = "me@example.com";
    // gOrigEWSUser matches the organizer's address, so IsOrganizer becomes 1, and the call returns
    // the record.
    EXPECT_EQ(AddRecipient(record_.get(), RECIP_ORGANIZER, "Me", "me@example.com", 0), record_.get());
    EXPECT_EQ(record_->IsOrganizer, 1);
    const std::string longName(300, 'n');
    AddRecipient(record_.get(), RECIP_TO, longName.c_str(), "a@example.com", 2);
    // The organizer holds slot 0, and the 300-character name is cut to 250.
    EXPECT_EQ(std::string(record_->RecipList[1]->RecipName), std::string(250, 'n'));
    EXPECT_EQ(record_->RecipList[1]->RecipStatus, 2);
    while (record_->nrecip < MAX_RECIPS) AddRecipient(record_.get(), RECIP_CC, "x", "x@example.com", 0);
    // Once MAX_RECIPS recipients are held, another one is not added: the record comes back and the
    // count stays.
    EXPECT_EQ(AddRecipient(record_.get(), RECIP_CC, "one more", "y@example.com", 0), record_.get());
    EXPECT_EQ(record_->nrecip, MAX_RECIPS);
    // Cleared so that later tests do not see this user.
    gOrigEWSUser.clear();
}

TEST_F(RecordTest, BodyElementKeepsTheTextWhole) {
    mdat_part* part = com_AllocPart(record_.get());
    ASSERT_NE(part, nullptr);
    part->PartType = PART_HTML;
    // The file name this test expects for part 0: "PRT", then Gen as three digits, the part's
    // index as two, then ".TMP".
    const std::string path = Dir() + "PRT" + [&] {
        char n[16];
        std::snprintf(n, sizeof n, "%03d%02d.TMP", record_->Gen, 0);
        return std::string(n);
    }();
    WriteWholeFile(path, "<p>see a[b]]>c</p> and ]]]>");
    record_->nparts = 1;
    const std::string requestPath = Dir() + "request.xml";
    FILE* request = std::fopen(requestPath.c_str(), "wb");
    // There is an HTML part, so it is written; there is no text part, so the second call returns
    // 0.
    EXPECT_EQ(WriteBodyElement(request, record_.get(), PART_HTML, "HTML"), 1);
    EXPECT_EQ(WriteBodyElement(request, record_.get(), PART_TEXT, "Text"), 0);
    std::fclose(request);
    // Each "]]>" in the text ends the section after "]]" and opens a new one for ">", so no
    // section closes early.
    EXPECT_EQ(ReadWholeFile(requestPath),
              "<t:Body BodyType=\"HTML\"><![CDATA[<p>see a[b]]]]><![CDATA[>c</p> and ]]]]]><![CDATA[>]]>"
              "</t:Body>\n");
    // A short text is a body; an empty file is none.
    WriteWholeFile(path, "VIP");
    request = std::fopen(requestPath.c_str(), "wb");
    EXPECT_EQ(WriteBodyElement(request, record_.get(), PART_HTML, "HTML"), 1);
    std::fclose(request);
    EXPECT_EQ(ReadWholeFile(requestPath), "<t:Body BodyType=\"HTML\"><![CDATA[VIP]]></t:Body>\n");
    // XML carries no NUL nor most control characters: the NUL is left out,
    // a form feed becomes '?', and the text after them arrives.
    WriteWholeFile(path, std::string("one\0two\fthree\r\n", 15));
    // The file written just above is 15 bytes long, given explicitly so that the NUL stays in.
    request = std::fopen(requestPath.c_str(), "wb");
    EXPECT_EQ(WriteBodyElement(request, record_.get(), PART_HTML, "HTML"), 1);
    std::fclose(request);
    EXPECT_EQ(ReadWholeFile(requestPath), "<t:Body BodyType=\"HTML\"><![CDATA[onetwo?three\r\n]]></t:Body>\n");
    WriteWholeFile(path, "");
    request = std::fopen(requestPath.c_str(), "wb");
    EXPECT_EQ(WriteBodyElement(request, record_.get(), PART_HTML, "HTML"), 0);
    std::fclose(request);
}

}  // namespace
