/*
 * Tests PaginateFolder and RecoverPaging on folder files built from synthetic message blocks. The
 * PagerTest fixture gives each test a fresh directory and pager settings, writes Inbox.htm from
 * the given text, pages it, and reads the Inbox<n>.htm pages back. The tests cover page splits and
 * next/previous links, filler lines, and table indexes. They also cover heads that do not match,
 * very long lines, continuing an earlier run's last page, and finishing or undoing a paging that
 * stopped midway.
 */
#include "archive_test_files.h"
#include "html_pager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// One message block as the folder file holds it: the "KX From:" head line, header lines ending in
// <BR>, a separator and a PRE body. n makes each sender and subject distinct, so a test can find a
// given message on a page.
std::string MessageBlock(int n) {
    return "</P></HEAD><BODY><HR>\n<P>\nKX From: sender" + std::to_string(n) +
           "<BR>\nSubject: subject" + std::to_string(n) +
           "<BR>\nDate: Mon, 06 Jan 2020 10:00:00<BR>\nTo: rcpt<BR>\n<BR>\n"
           "------------------------------------------------------------------<BR>\n"
           "<P ID=CONTENT>\n<PRE>\nbody\n\n</PRE>\n";
}

class PagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own directory, and the output and work directories both point there
        // with a trailing '/'.
        dir_ = FreshTestDir("pager");
        settings_.outputDir = dir_.string() + "/";
        settings_.workDir = dir_.string() + "/";
        settings_.groupName = "root";
        settings_.base = "Inbox";
        settings_.title = "Inbox";
    }
    void TearDown() override {
        // A failed test keeps its directory so its files can be inspected.
        if (!HasFailure()) fs::remove_all(dir_);
    }

    bool Page(const std::string& folderText) {
        const fs::path folder = dir_ / "Inbox.htm";
        // Overwrites the folder file on each call. Pages from earlier calls stay, which lets a
        // test page twice into one directory.
        std::ofstream(folder) << folderText;
        return PaginateFolder(folder.string(), settings_);
    }
    bool Pages(int messages) {
        std::string text;
        for (int n = 0; n < messages; ++n) text += MessageBlock(n);
        return Page(text);
    }
    std::string Read(const std::string& name) { return ReadWholeFile(dir_ / name); }
    // Counts overlapping hits too, since each search restarts one byte after the last one.
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    fs::path dir_;
    PagerSettings settings_;
};

TEST_F(PagerTest, AThousandAndOneMessagesMakeTwoLinkedPages) {
    // With the default page size, 1000 messages fill the first page's index and the 1001st goes
    // alone to a second page.
    ASSERT_TRUE(Pages(1001));
    const std::string first = Read("Inbox0.htm"), second = Read("Inbox1.htm");
    EXPECT_EQ(Count(first, "<A HREF=\"#MSG"), 1000u);
    EXPECT_NE(first.find("<A HREF=\"Inbox1.htm\">Next messages</A>"), std::string::npos);
    EXPECT_EQ(first.find("Previous messages"), std::string::npos);
    EXPECT_NE(second.find("<A HREF=\"Inbox0.htm\">Previous messages</A>"), std::string::npos);
    EXPECT_EQ(second.find("Next messages"), std::string::npos);
    // The second page numbers its anchors from MSG0 again, and the date shows without its seconds.
    EXPECT_NE(second.find("<A NAME=\"MSG0\"></A>From: sender1000<BR>\nSubject: subject1000<BR>\n"
                          "Date: Mon, 06 Jan 2020 10:00<BR>\nTo: rcpt<BR>\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "Inbox2.htm"));
    // After paging, neither the folder file nor TEMP1 remains.
    EXPECT_FALSE(fs::exists(dir_ / "Inbox.htm"));
    EXPECT_FALSE(fs::exists(dir_ / "TEMP1"));
}

TEST_F(PagerTest, AFullLastPageLinksToNoPageThatIsNotThere) {
    // Exactly one full page makes no second page, so the first page must not link forward.
    ASSERT_TRUE(Pages(1000));
    EXPECT_EQ(Read("Inbox0.htm").find("Next messages"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "Inbox1.htm"));
}

TEST_F(PagerTest, AnEmptyFolderStillGetsThePageTheMasterIndexNames) {
    // Zero messages still produce Inbox0.htm, with its charset and the "group: folder" heading.
    ASSERT_TRUE(Pages(0));
    const std::string page = Read("Inbox0.htm");
    EXPECT_NE(page.find("<META CHARSET=\"UTF-8\">"), std::string::npos);
    EXPECT_NE(page.find("<CENTER><H2>root: Inbox</H2></CENTER>"), std::string::npos);
}

TEST_F(PagerTest, ShortPagesAreFilledUpTo18Lines) {
    ASSERT_TRUE(Pages(5));
    std::string fillers;
    // Five index lines plus thirteen <BR> fillers make the 18 lines.
    for (int k = 0; k < 13; ++k) fillers += "<BR>";
    EXPECT_NE(Read("Inbox0.htm").find("</P><HR>\n" + fillers + "<P>\n"), std::string::npos);
}

TEST_F(PagerTest, TableIndexesAreCompleteOnEveryPage) {
    settings_.tableIndex = true;
    // A page size of 2 with 3 messages gives two pages, each with exactly one table, opened before
    // it is closed.
    settings_.pageSize = 2;
    ASSERT_TRUE(Pages(3));
    for (const char* name : {"Inbox0.htm", "Inbox1.htm"}) {
        const std::string page = Read(name);
        EXPECT_EQ(Count(page, "<TABLE BORDER>"), 1u) << name;
        EXPECT_EQ(Count(page, "</TABLE>"), 1u) << name;
        EXPECT_LT(page.find("<TABLE BORDER>"), page.find("</TABLE>")) << name;
    }
    // On the second page, message 2 links to its local anchor MSG0, with subject, sender and
    // recipient cells.
    EXPECT_NE(Read("Inbox1.htm")
                  .find("  <TD WIDTH=25%><A HREF=\"#MSG0\">subject2</A></TD>\n"
                        "  <TD WIDTH=25%>sender2</TD>\n  <TD WIDTH=25%>rcpt</TD>"),
              std::string::npos);
}

TEST_F(PagerTest, AHeadThatDoesNotMatchKeepsItsLinesAndGetsNoEntry) {
    // The Subject line has no <BR>, so the block is not taken as a head. Its text stays on the
    // page, and only the two regular blocks get index links.
    const std::string odd = "KX From: odd<BR>\nSubject: no break\nmore text\n";
    ASSERT_TRUE(Page(MessageBlock(0) + odd + MessageBlock(1)));
    const std::string page = Read("Inbox0.htm");
    EXPECT_EQ(Count(page, "<A HREF=\"#MSG"), 2u);
    EXPECT_NE(page.find(odd), std::string::npos);
}

TEST_F(PagerTest, LinesOfAnyLengthStayWhole) {
    // A 5000-byte subject and a 100000-byte body line must come through whole.
    const std::string subject(5000, 's'), body(100000, 'b');
    std::string block = MessageBlock(0);
    block.replace(block.find("subject0"), 8, subject);
    block.replace(block.find("body\n"), 4, body);
    ASSERT_TRUE(Page(block + MessageBlock(1)));
    const std::string page = Read("Inbox0.htm");
    EXPECT_EQ(Count(page, "<A HREF=\"#MSG"), 2u);
    EXPECT_NE(page.find("<A HREF=\"#MSG0\">" + subject + " (from: sender0)</A>"), std::string::npos);
    EXPECT_NE(page.find("\n" + body + "\n"), std::string::npos);
}

// Pages twice into one directory with page size 3: first 2 messages, then 3. The second run's
// first message becomes the third anchor of page 0, MSG2. Its other two go to a new page 1, and
// the two pages link to each other.
TEST_F(PagerTest, AnEarlierRunsLastPageIsFilledUpAndLinkedOn) {
    for (const bool table : {false, true}) {
        SCOPED_TRACE(table ? "table index" : "list index");
        // Clears the files of the previous pass so the list and table passes start alike.
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
        settings_.pageSize = 3;
        settings_.tableIndex = table;
        ASSERT_TRUE(Pages(2));
        ASSERT_TRUE(Pages(3));
        const std::string first = Read("Inbox0.htm"), second = Read("Inbox1.htm");
        EXPECT_EQ(Count(first, "<A HREF=\"#MSG"), 3u);
        EXPECT_EQ(Count(first, "<A NAME=\"MSG"), 3u);
        EXPECT_NE(first.find("<A NAME=\"MSG2\"></A>From: sender0<BR>"), std::string::npos)
            << first;
        EXPECT_NE(first.find("<A HREF=\"Inbox1.htm\">Next messages</A>"), std::string::npos);
        EXPECT_EQ(Count(second, "<A NAME=\"MSG"), 2u);
        EXPECT_NE(second.find("<A HREF=\"Inbox0.htm\">Previous messages</A>"),
                  std::string::npos);
        for (const std::string& page : {first, second}) {
            EXPECT_EQ(Count(page, "<TABLE BORDER>"), table ? 1u : 0u);
            EXPECT_EQ(Count(page, "</TABLE>"), table ? 1u : 0u);
        }
        EXPECT_FALSE(fs::exists(dir_ / "Inbox.htm"));
    }
}

TEST_F(PagerTest, NothingNewLeavesAnEarlierRunsPagesAsTheyAre) {
    // A later paging with no messages must leave page 0 unchanged, byte for byte.
    ASSERT_TRUE(Pages(2));
    const std::string before = Read("Inbox0.htm");
    ASSERT_TRUE(Pages(0));
    EXPECT_EQ(Read("Inbox0.htm"), before);
    EXPECT_FALSE(fs::exists(dir_ / "Inbox.htm"));
}

// A paging that died after naming its pages is finished; one that died
// before leaves the pages as they were and the folder file to page again.
TEST_F(PagerTest, APagingThatDiedMidwayIsFinishedOrUndone) {
    // When a .paging file names pages 0 and 1, recovery moves the .tmp pages into place and the
    // folder file goes. Without it, the old page 0 stays, no page 1 appears, and the folder file
    // remains to be paged again. Either way no temporary file is left.
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "marked" : "not marked");
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
        ASSERT_TRUE(Pages(1));
        const fs::path folder = dir_ / "Inbox.htm";
        std::ofstream(folder) << MessageBlock(7);
        std::ofstream(dir_ / "Inbox0.htm.tmp") << "new page 0";
        std::ofstream(dir_ / "Inbox1.htm.tmp") << "new page 1";
        if (marked) std::ofstream(dir_ / "Inbox.htm.paging") << "0 1\n";
        ASSERT_TRUE(RecoverPaging(folder.string(), settings_));
        EXPECT_EQ(Read("Inbox0.htm") == "new page 0", marked);
        EXPECT_EQ(fs::exists(dir_ / "Inbox1.htm"), marked);
        EXPECT_EQ(fs::exists(folder), !marked);
        for (const char* left : {"Inbox0.htm.tmp", "Inbox1.htm.tmp", "Inbox.htm.paging"})
            EXPECT_FALSE(fs::exists(dir_ / left)) << left;
    }
}

TEST_F(PagerTest, AFolderFileThatCannotBeReadStaysAndMakesNoPage) {
    // A folder file that cannot be read makes paging fail, and no page is written.
    EXPECT_FALSE(PaginateFolder((dir_ / "missing.htm").string(), settings_));
    EXPECT_FALSE(fs::exists(dir_ / "Inbox0.htm"));
}

}  // namespace
