/*
 * Checks AnswerLayout, which takes an answer in pieces and writes it to a stream with every tag
 * and every text on its own CRLF-terminated line. Layout drives it through an in-memory stream, so
 * the tests compare the layout of a whole answer with the layouts of the same answer split
 * anywhere. The last test goes through AnswerWriter and the shared gAnswerLayout, and checks that
 * a failing stream stops the transfer.
 */
#include "answer_writer.h"

#include "soap_check.h"
#include "workmail_fixture.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The layout of `answer` delivered in pieces cut at `cuts` (ascending).
std::string Layout(const std::string& answer, const std::vector<size_t>& cuts) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    AnswerLayout layout;
    layout.Begin(out);
    size_t from = 0;
    for (size_t cut : cuts) {
        // Each piece, and the rest after the last cut, must be accepted.
        EXPECT_TRUE(layout.Write(answer.data() + from, cut - from));
        from = cut;
    }
    EXPECT_TRUE(layout.Write(answer.data() + from, answer.size() - from));
    std::fclose(out);
    std::string laid(text, size);
    std::free(text);
    return laid;
}

const char kSmallAnswer[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope><s:Body><m:GetItemResponse>"
    "<t:Subject>Q3 &amp; plans</t:Subject><t:Body BodyType=\"Text\">a&lt;b</t:Body>"
    "<t:IsRead>true</t:IsRead><t:Categories/></m:GetItemResponse></s:Body></s:Envelope>";

TEST(AnswerLayout, EveryTagAndEveryTextOnALineOfItsOwn) {
    EXPECT_EQ(Layout("<a><b>x</b></a>", {}), "<a>\r\n<b>\r\nx\r\n</b>\r\n</a>\r\n");
    // A '>' outside any tag stands on its own line, like any other text.
    EXPECT_EQ(Layout("<a>>x</a>", {}), "<a>\r\n>\r\nx\r\n</a>\r\n");
    EXPECT_EQ(Layout("", {}), "");
}

// Whatever the network's chunks, the answer file is the same: every single
// cut and every pair of nearby cuts of a small answer, every single cut of recorded
// answers from the documentation (a folder, an item list, an item with its
// body, an attachment).
TEST(AnswerLayout, LinesNeverDependOnWhereTheAnswerWasSplit) {
    const std::string small = kSmallAnswer;
    const std::string whole = Layout(small, {});
    // A single cut at every position and, for each, a second cut up to eight bytes later.
    for (size_t i = 1; i < small.size(); ++i) {
        ASSERT_EQ(Layout(small, {i}), whole) << "cut at " << i;
        for (size_t j = i + 1; j < small.size() && j <= i + 8; ++j)
            ASSERT_EQ(Layout(small, {i, j}), whole) << "cuts at " << i << ", " << j;
    }
    const std::filesystem::path samples = EwsSamplesDir();
    // Without the recorded samples the test fails, instead of passing on the small answer alone.
    if (samples.empty()) FAIL() << "tests/data/ews-ms-docs is absent";
    for (const char* name : {"how-to-work-with-folders-by-using-ews-in-exchange/03.xml",
                             "how-to-perform-paged-searches-by-using-ews-in-exchange/02.xml",
                             "how-to-get-appointments-and-meetings-by-using-ews-in-exchange/04.xml",
                             "how-to-get-attachments-by-using-ews-in-exchange/04.xml"}) {
        const std::filesystem::path path = samples / name;
        const std::string answer = ewsmock::CompactAnswer(ReadWholeFile(path.string()));
        ASSERT_FALSE(answer.empty()) << path;
        const std::string expected = Layout(answer, {});
        for (size_t i = 1; i < answer.size(); ++i)
            ASSERT_EQ(Layout(answer, {i}), expected) << path << " cut at " << i;
    }
}

TEST(AnswerLayout, AFailedWriteStopsTheTransfer) {
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Unbuffered, so the write fails at once instead of at fclose.
    std::setvbuf(full, nullptr, _IONBF, 0);
    gAnswerLayout.Begin(full);
    char chunk[] = "<a>x</a>";
    // Taking 0 of the eight bytes offered tells the caller that the write failed.
    EXPECT_EQ(AnswerWriter(chunk, 1, sizeof chunk - 1, nullptr), 0u);
    // Detached again, so the global layout keeps no stream that is about to be closed.
    gAnswerLayout.Begin(nullptr);
    std::fclose(full);
}

}  // namespace
