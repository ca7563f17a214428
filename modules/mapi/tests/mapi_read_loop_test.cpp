// The mail read loop over seeded PST files: batches, the job's stop answer,
// rows without a class read as notes, network retries, marker deletion, and the header,
// recipient and body parts of an item.
#include "mapi/mapi.h"
#include "mapi_loop_fixture.h"
#include "mapi_machine.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "module.h"
#include "run_program.h"
#include "velcore.h"
#include "velcore_console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using mapi_testing::Calls;
using mapi_testing::kMarked;
using mapi_testing::kNote;
using mapi_testing::Messages;
using mapi_testing::MapiReadLoopTest;

// One folder run: how many plain, marked and classless messages to seed, the switches, the item at
// which the job answers stop (0: never) and the failures on open, then the expected handed count,
// items_ and the statuses in order.
struct LoopCase {
    const char* name;
    int plain, marked, unclassed;  // messages of each kind
    std::string switches;
    int stopAt, networkErrors;
    int handed, itemCount;
    std::vector<int> statuses;
};

TEST_F(MapiReadLoopTest, FolderRuns) {
    const std::vector<LoopCase> cases = {
        {"three batches", 120, 0, 0, "", 0, 0, 120, 120, std::vector<int>(120, ITEM_CONVERTED)},
        {"stop at the tenth", 30, 0, 0, "", 10, 0, 10, 10, {0, 0, 0, 0, 0, 0, 0, 0, 0, ITEM_SKIPPED}},
        {"rows without a class are notes", 2, 0, 3, "", 0, 0, 5, 5, {0, 0, 0, 0, 0}},
        {"two network failures", 2, 0, 0, "", 0, 2, 2, 2, {0, 0}},
        {"network failures run out", 2, 0, 0, "", 0, 4, 0, 0, {}},
        {"delete marked", 3, 5, 0, "/DELETEMSG^", 0, 0, 3, 5, {6, 6, 6, 6, 6, 0, 0, 0}},
        {"marker filter NO", 1, 2, 0, "/VIAVL^NO^", 0, 0, 1, 1, {3, 3, 0}},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown and SetUp give each case a fresh fixture; gtest's own SetUp before the loop and
        // TearDown after it still pair up.
        TearDown();
        SetUp();
        // Marked messages come first in the list, so their statuses lead: with /DELETEMSG^ the
        // five marked ones report 6 and the three plain ones follow.
        std::string list = Messages(c.marked, kMarked);
        for (const std::string& more : {Messages(c.plain, kNote), Messages(c.unclassed, "")})
            if (!more.empty()) list += (list.empty() ? "" : ",") + more;
        Open(list, c.switches);
        Calls().stopAt = c.stopAt;
        // Two failures on open are retried through and both items read; four end the run with
        // nothing handed and no statuses.
        mapi::Faults().networkErrorsOnOpen = c.networkErrors;
        Convert();
        EXPECT_EQ(static_cast<int>(Calls().subjects.size()), c.handed);
        EXPECT_EQ(items_, c.itemCount);
        EXPECT_EQ(Calls().statuses, c.statuses);
    }
}

TEST_F(MapiReadLoopTest, AnItemCarriesItsHeaderRecipientsAndBodies) {
    // The third recipient, typed 4, is not handed on, and Cy's address comes from its 0x39FE001E
    // value instead of the /o=x form.
    Open(R"({"props": {"0x001A001E": "IPM.Note", "0x0037001F": "Plans \u00e9t\u00e9",
                       "0x0C1A001F": "Ann", "0x0042001F": "Boss", "0x0C1F001E": "ann@example.com",
                       "0x1000001F": "line one\nline two", "0x1013001E": "<p>hi</p>"},
             "recipients": [{"0x3001001F": "Bob", "0x0C150003": 1, "0x3003001E": "bob@example.com", "0x3002001E": "SMTP"},
                            {"0x3001001F": "Cy", "0x0C150003": 2, "0x3003001E": "/o=x/cn=cy", "0x3002001E": "EX",
                             "0x39FE001E": "cy@example.com"},
                            {"0x3001001F": "Room", "0x0C150003": 4, "0x3003001E": "room@example.com"}]})");
    Convert();
    ASSERT_EQ(Calls().subjects, std::vector<std::string>{"Plans \u00e9t\u00e9"});
    EXPECT_EQ(Calls().sender, "Ann (on behalf of Boss) <ann@example.com>");
    // The HTML, which declares no charset, gets the item's.
    const std::vector<std::string> parts = {
        "HTML Part|9|<META http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\n<p>hi</p>",
        "Message Text|1|line one\r\nline two"};
    // HTML comes before text, and the text's line ends become CR LF.
    EXPECT_EQ(Calls().parts, parts);
    const std::vector<std::string> recips = {"3|Bob|bob@example.com", "11|Cy|cy@example.com"};
    EXPECT_EQ(Calls().recips, recips);
}

TEST_F(MapiReadLoopTest, AnItemWithoutBodiesGetsAnEmptyText) {
    Open(R"({"props": {"0x001A001E": "IPM.Note"}})");
    Convert();
    // With no subject the placeholder is handed on, and with no bodies one empty text part is
    // still made.
    ASSERT_EQ(Calls().subjects, std::vector<std::string>{"(no subject found)"});
    EXPECT_EQ(Calls().parts, std::vector<std::string>{"Message Text|1|"});
}

TEST_F(MapiReadLoopTest, AttachmentsBecomeFileAndMessageParts) {
    // Two of one name (the second renamed), one named after its MIME tag, an
    // embedded message with a text body and an attachment of its own.
    Open(R"({"props": {"0x001A001E": "IPM.Note", "0x1000001F": "see files"},
             "attachments": [
               {"props": {"0x37050003": 1, "0x3707001F": "a.txt", "0x37010102": "6162", "0x3712001F": "cid1"}},
               {"props": {"0x37050003": 1, "0x3707001F": "a.txt", "0x37010102": "63"}},
               {"props": {"0x37050003": 1, "0x370E001E": "image/jpeg", "0x37010102": ""}},
               {"props": {"0x37050003": 5, "0x3001001F": "Inner"},
                "embedded": {"props": {"0x0037001F": "inner", "0x1000001F": "inner text"},
                             "attachments": [{"props": {"0x37050003": 1, "0x3707001F": "deep.txt", "0x37010102": "64"}}]}}]})");
    Convert();
    // The second a.txt becomes a2.txt, the MIME-only one image.jpg, and the embedded message one
    // part of type 14 reading "inner in 2 parts", its text and its own attachment; deep.txt is no
    // separate part here.
    const std::vector<std::string> parts = {"Message Text|1|see files", "a.txt|0|ab", "a2.txt|0|c",
                                            "image.jpg|0|", "|14|inner in 2 parts"};
    EXPECT_EQ(Calls().parts, parts);
}

// A stored RTF body in the uncompressed form, as hexadecimal text.
std::string StoredRtf(const std::string& rtf) {
    // Four little-endian words and the raw text: the size plus 12, the size, "MELA" and 0; the
    // 28-character RTF below gives 40 and 28.
    std::string bytes;
    const auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i));
    };
    le32(static_cast<uint32_t>(rtf.size() + 12));
    le32(static_cast<uint32_t>(rtf.size()));
    bytes += "MELA";
    le32(0);
    bytes += rtf;
    return mapi_testing::HexBytes(bytes);
}

TEST_F(MapiReadLoopTest, AnRtfBodyBecomesTheHtmlPartOrIsAttached) {
    const std::string message = R"({"props": {"0x001A001E": "IPM.Note", "0x1000001F": "Hello bold",
                                              "0x10090102": ")" + StoredRtf("{\\rtf1\\ansi Hello {\\b bold}}") + "\"}}";
    Open(message);
    Convert();
    ASSERT_EQ(Calls().parts.size(), 2u);
    // rfind from position 0 matches only at the start, so this checks a prefix.
    EXPECT_EQ(Calls().parts[0].rfind("HTML Part|9|", 0), 0u) << Calls().parts[0];
    EXPECT_NE(Calls().parts[0].find("<b>bold</b>"), std::string::npos) << Calls().parts[0];
    // The converted HTML is UTF-8 whatever the item's code page, and says so.
    EXPECT_NE(Calls().parts[0].find("charset=utf-8\">"), std::string::npos) << Calls().parts[0];
    EXPECT_EQ(Calls().charsets[0], "utf-8");
    EXPECT_EQ(Calls().parts[1], "Message Text|1|Hello bold");

    // A fresh fixture for the second run; /RTFATTACH^ hands the RTF on as a file part instead of
    // converting it.
    TearDown();
    SetUp();
    Open(message, "/RTFATTACH^");
    Convert();
    ASSERT_EQ(Calls().parts.size(), 2u);
    EXPECT_EQ(Calls().parts[0], "Message.rtf|0|{\\rtf1\\ansi Hello {\\b bold}}");
}

TEST_F(MapiReadLoopTest, AFolderNumberPastTheListEndsWithAWarning) {
    Open(Messages(1, kNote));
    // No folder has number 99, so the run reads nothing and reports no status.
    folder_ = 99;
    Convert();
    EXPECT_EQ(items_, 0);
    EXPECT_TRUE(Calls().statuses.empty());
}

}  // namespace

namespace {

TEST_F(MapiReadLoopTest, MinMsgSizeSkipsItemsBelowTheLimit) {
    // Each item: an empty text part and an attachment.
    const auto item = [](const char* subject, size_t attachment) {
        // Two hexadecimal digits per byte, so the attachment holds that many bytes of 0x44.
        return std::string(R"({"props": {"0x001A001E": "IPM.Note", "0x0037001F": ")") + subject +
               R"("}, "attachments": [{"props": {"0x37050003": 1, "0x3707001F": "a.bin", "0x37010102": ")" +
               std::string(attachment * 2, '4') + "\"}}]}";
    };
    // The two attachments sit either side of 10 × 1024 = 10240 bytes, so with /MINMSGSIZE^10^
    // small is skipped and large converted.
    Open(item("small", 10239) + "," + item("large", 10240), "/MINMSGSIZE^10^");
    Convert();
    EXPECT_EQ(Calls().subjects, std::vector<std::string>{"large"});
    EXPECT_EQ(Calls().statuses, (std::vector<int>{ITEM_SKIPPED, ITEM_CONVERTED}));
}

}  // namespace
