// The MBX splitter: messages byte for byte (TABs, long lines, either line
// end), split only at lines that begin "From -" in any case, with or without
// the "JMF6" header.
#include "mbx_splitter.h"
#include "mbx_writer.h"
#include "store_file_fixture.h"

#include <gtest/gtest.h>

namespace {

// The expected messages below show this line kept at the head of each message, except the first
// one of a file without the header.
const std::string kSeparator = "From - Mon Jan 01 00:00:00 2001\r\n";

class MbxSplitterTest : public StoreFileTest {
protected:
    // Writes file as Inbox.mbx in the fixture's directory and gathers each handed message into
    // messages_, which keeps growing across calls.
    StoreRead Read(const std::string& file) { return ReadStore(ReadMbxMessages, "Inbox.mbx", file); }
};

TEST_F(MbxSplitterTest, CopiesMessagesByteForByte) {
    const std::string tabs = "Subject: a\ttabbed\t subject\r\n\tfolded with a TAB\r\n\r\nbody\twith TAB\r\n";
    const std::string longLine = "Subject: long\r\n\r\n" + std::string(200000, 'x') + "\r\n";
    // Neither "From:" nor ">From - " starts a line with "From -", so this message stays whole.
    const std::string lf = "Subject: plain\n\nFrom: is a header, not a separator\n>From - quoted\n";
    for (bool header : {true, false}) {
        // messages_ is emptied for each layout, since Read adds to it.
        messages_.clear();
        ASSERT_EQ(Read(oefixture::BuildMbx({tabs, longLine, lf}, header)), StoreRead::kDone);
        // Without the header the file's first line, its separator, is dropped.
        const std::vector<std::string> expected{(header ? kSeparator : "") + tabs, kSeparator + longLine,
                                                kSeparator + lf};
        EXPECT_EQ(messages_, expected) << "header " << header;
        // The count agrees with the three messages in both layouts.
        EXPECT_EQ(CountMbxMessages(Dir() + "Inbox.mbx"), 3);
    }
}

TEST_F(MbxSplitterTest, SplitsAtLinesBeginningFromDashInAnyCase) {
    // Both later lines start with "From -" in some case, "FROM -there" with no space after the
    // dash, and each begins a message of its own.
    ASSERT_EQ(Read(oefixture::BuildMbx({"Subject: a\r\n\r\nfrom - here\r\nFROM -there\r\n"}, true)), StoreRead::kDone);
    const std::vector<std::string> expected{kSeparator + "Subject: a\r\n\r\n", "from - here\r\n", "FROM -there\r\n"};
    EXPECT_EQ(messages_, expected);
}

TEST_F(MbxSplitterTest, KeepsAFirstLineThatIsNoSeparator) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> expected;
    };
    const std::string header = oefixture::BuildMbx({}, true);
    // Without the header, a first line that is not a separator stays in the first message; a cut
    // header or a lone separator line gives no message.
    const Case cases[] = {
        {"no separator at all", "Subject: a\r\n\r\nbody", {"Subject: a\r\n\r\nbody"}},
        {"separator later", "Subject: a\r\n" + kSeparator + "b\r\n", {"Subject: a\r\n", kSeparator + "b\r\n"}},
        {"empty file", "", {}},
        {"header only", header, {}},
        {"cut header", header.substr(0, 50), {}},
        {"separator only", kSeparator, {}},
    };
    for (const Case& c : cases) {
        messages_.clear();
        EXPECT_EQ(Read(c.file), StoreRead::kDone) << c.name;
        EXPECT_EQ(messages_, c.expected) << c.name;
    }
}

TEST_F(MbxSplitterTest, StopsWhenTheHandlerSaysSoAndReportsAMissingFile) {
    WriteFile(Dir() + "Inbox.mbx", oefixture::BuildMbx({"a\r\n", "b\r\n"}, true));
    // The read ends as kStopped, with one message kept, once the handler stops it.
    EXPECT_EQ(ReadMbxMessages(Dir() + "Inbox.mbx", MessageFile(), Keep(1)), StoreRead::kStopped);
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(ReadMbxMessages(Dir() + "none.mbx", MessageFile(), Keep()), StoreRead::kCannotOpen);
    EXPECT_EQ(CountMbxMessages(Dir() + "none.mbx"), 0);
    // What a file cut inside its header held cannot be read: it counts one.
    WriteFile(Dir() + "Cut.mbx", oefixture::BuildMbx({}, true).substr(0, 16));
    // Sixteen bytes of header count as one message, while a complete header alone counts none.
    EXPECT_EQ(CountMbxMessages(Dir() + "Cut.mbx"), 1);
    WriteFile(Dir() + "Empty.mbx", oefixture::BuildMbx({}, true));
    EXPECT_EQ(CountMbxMessages(Dir() + "Empty.mbx"), 0);
    // A message file in a missing directory cannot be written, which the read reports as
    // kCannotWrite.
    EXPECT_EQ(ReadMbxMessages(Dir() + "Inbox.mbx", Dir() + "no/such/dir/message.tmp", Keep()),
              StoreRead::kCannotWrite);
}

}  // namespace
