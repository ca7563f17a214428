// The line reader: line ends, unfolding and its join limit.
#include "reader_fixture.h"
#include "reader_steps.h"

#include <vector>

namespace {

class HeaderLineTest : public ReaderTest {
protected:
    // Every line ReadHeaderLine returns for Bytes, with the raw copy it wrote.
    std::vector<std::string> Lines(const std::string& bytes, int unfold, std::string* copy = nullptr) {
        // Each call writes the bytes to a fresh file and opens a new raw-copy file, so one case
        // never reads another case's input.
        FILE* in = std::fopen(WriteFile("lines.txt", bytes).c_str(), "rb");
        FILE* out = std::fopen((workDir_ + "copy.txt").c_str(), "wb");
        std::vector<std::string> lines;
        while (ReadHeaderLine(in, out, unfold, 0) == 0) lines.emplace_back(gLineBuf, HeaderLineLength());
        std::fclose(in);
        std::fclose(out);
        // The copy is read back only after out is closed, so every buffered write is in it.
        if (copy) *copy = ReadPath(workDir_ + "copy.txt");
        return lines;
    }
};

struct LineCase {
    const char* name;
    std::string bytes;
    int unfold;
    std::vector<std::string> lines;
};

TEST_F(HeaderLineTest, SplitsAndUnfoldsLines) {
    // Each case gives the bytes, whether unfolding is on, and the logical lines expected. CR CR LF
    // counts as a single line end, while CR CR followed by text ends two lines.
    const LineCase cases[] = {
        {"line ends", "a\nb\r\nc\r\r\nd", 0, {"a", "b", "c", "d"}},
        {"lone CR starts the next line", "a\rb\n", 0, {"a", "b"}},
        {"CR CR then text owes an empty line", "a\r\rb\n", 0, {"a", "", "b"}},
        {"tab becomes a blank", "a\tb\n", 0, {"a b"}},
        {"end of file keeps a cut line", "abc", 0, {"abc"}},
        {"no unfolding without the flag", "Received: a\n b\n", 0, {"Received: a", " b"}},
        {"other headers join with a semicolon", "Received: a\n \t b\nX: y\n", 1, {"Received: a;b", "X: y"}},
        {"subject joins with a blank", "Subject: one\n two\n", 1, {"Subject: one two"}},
        {"adjacent encoded words join without a blank",
         "Subject: =?utf-8?q?a?=\n =?utf-8?q?b?=\n", 1, {"Subject: =?utf-8?q?a?==?utf-8?q?b?="}},
        {"an open quote joins with a blank", "X-Name: \"Doe,\n John\"\n", 1, {"X-Name: \"Doe, John\""}},
        {"a quote stays open over several continuations", "X-Name: \"a\n b\n c\"\n", 1, {"X-Name: \"a b c\""}},
        {"closed quotes join with a semicolon", "X: \"a\"\n b\n", 1, {"X: \"a\";b"}},
        {"an empty line is never continued", "\n x\n", 1, {"", " x"}},
    };
    for (const LineCase& c : cases) EXPECT_EQ(Lines(c.bytes, c.unfold), c.lines) << c.name;
}

TEST_F(HeaderLineTest, CopiesEveryPhysicalLineRawWithCrLf) {
    std::string copy;
    Lines("Received: a\n\tb\n\n", 1, &copy);
    EXPECT_EQ(copy, "Received: a\r\n\tb\r\n\r\n");
}

std::string Folded(const char* head, int folds) {
    std::string text = head;
    for (int i = 0; i <= folds; ++i) text += (i ? "\n " : "") + std::to_string(i) + "@x.example";
    return text + "\n";
}

TEST_F(HeaderLineTest, JoinLimitSplitsLongFoldedHeaders) {
    const std::vector<std::string> lines = Lines(Folded("Received: ", 25), 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), ';'), 21);
    EXPECT_EQ(lines[1], "22@x.example;23@x.example;24@x.example;25@x.example");
}

TEST_F(HeaderLineTest, AddressListsKeepEveryContinuation) {
    // Bcc is not held to that limit: all 25 continuations join, giving 25 semicolons on a single
    // line.
    const std::vector<std::string> lines = Lines(Folded("Bcc: ", 25), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), ';'), 25);
}

TEST_F(HeaderLineTest, LongLinesAreCutAndTheRestDropped) {
    // A line longer than the buffer comes back cut to LINE_MAX_CHARS. The rest of it is dropped up
    // to its line end, so the following line still reads as "next".
    const std::vector<std::string> lines = Lines(std::string(LINE_BUF_SIZE + 50, 'x') + "\nnext\n", 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), LINE_MAX_CHARS);
    EXPECT_EQ(lines[1], "next");
}

}  // namespace
