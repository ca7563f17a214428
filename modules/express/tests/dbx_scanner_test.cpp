// The DBX scanner and its chain copy on fixture stores: messages come out in
// chain order whatever the file order of their blocks, a cut, missing or
// looping chain ends with what was copied, and a block a chain names is the
// one lying at that offset.
#include "dbx_scanner.h"
#include "dbx_writer.h"
#include "le_bytes.h"
#include "store_file_fixture.h"

#include <gtest/gtest.h>

namespace {

using oefixture::BuildDbx;
using oefixture::ChainFault;
using oefixture::DbxMessage;

const std::string kPrefix = "From -\r\n";

// A message of about size bytes, its lines numbered so that any block out of
// place shows.
std::string Message(const std::string& subject, size_t size) {
    std::string text = "From: a@example.org\r\nSubject: " + subject + "\r\n\r\n";
    for (int line = 0; text.size() < size; ++line) text += "line " + std::to_string(line) + " of " + subject + "\r\n";
    text.resize(size);
    return text;
}

class DbxScannerTest : public StoreFileTest {
protected:
    StoreRead Read(const std::string& file) { return ReadStore(ReadDbxMessages, "Inbox.dbx", file); }
};

TEST_F(DbxScannerTest, CopiesEachMessageInChainOrder) {
    const std::vector<DbxMessage> messages{
        {Message("one block", 300), {}, ChainFault::None},
        {Message("three blocks laid 1 3 2", 1300), {1, 3, 2}, ChainFault::None},
        {Message("two full blocks laid 2 1", 1024), {2, 1}, ChainFault::None},
    };
    ASSERT_EQ(Read(BuildDbx(messages)), StoreRead::kDone);
    ASSERT_EQ(messages_.size(), 3u);
    for (size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(messages_[i], kPrefix + messages[i].bytes) << i;
    EXPECT_EQ(CountDbxMessages(Dir() + "Inbox.dbx"), 3);
}

TEST_F(DbxScannerTest, BrokenChainsEndWithWhatWasCopied) {
    struct Case {
        const char* name;
        DbxMessage message;
        bool cut;
        size_t kept;  // bytes of the message handed on
    };
    const Case cases[] = {
        // The last block points back at the first: the copy ends there.
        {"loop", {Message("loop", 1024), {}, ChainFault::Loop}, false, 1024},
        {"missing second block", {Message("missing", 1300), {}, ChainFault::Missing}, false, 512},
        // The file ends 256 bytes into the data of the last block.
        {"cut by the end of the file", {Message("cut", 912), {}, ChainFault::None}, true, 768},
    };
    for (const Case& c : cases) {
        ClearTaken();
        EXPECT_EQ(Read(BuildDbx({c.message}, c.cut)), StoreRead::kDone) << c.name;
        ASSERT_EQ(messages_.size(), 1u) << c.name;
        EXPECT_EQ(messages_[0], kPrefix + c.message.bytes.substr(0, c.kept)) << c.name;
        // What was read goes on, told as damaged; a block left behind by the
        // broken chain is told as lost text of its own.
        EXPECT_EQ(items_.front(), StoreItem::kDamaged) << c.name;
        for (size_t i = 1; i < items_.size(); ++i) EXPECT_EQ(items_[i], StoreItem::kUnreadable) << c.name;
        EXPECT_EQ(ExpectedDbxMessages(Dir() + "Inbox.dbx"), static_cast<int>(items_.size())) << c.name;
    }
}

TEST_F(DbxScannerTest, ANextOffsetMeansTheBlockLyingThere) {
    // The first message's text holds a block header claiming the offset of
    // the second message's second block; the scanner finds it first.
    const std::string second = Message("second", 1000);
    std::string first = Message("first", 700);
    const size_t fakeAt = 100;
    auto build = [&] { return BuildDbx({{first, {}, ChainFault::None}, {second, {}, ChainFault::None}}); };
    const std::string probe = build();
    const size_t realAt = probe.find(second.substr(512, 40)) - 16;
    std::string header(16, '\0');
    oefixture::PutLe32(header, 0, static_cast<uint32_t>(realAt));
    oefixture::PutLe32(header, 4, 512);
    oefixture::PutLe32(header, 8, 512);
    first.replace(fakeAt, 16, header);
    ASSERT_EQ(Read(build()), StoreRead::kDone);
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0], kPrefix + first);
    EXPECT_EQ(messages_[1], kPrefix + second);
}

// The offset of the block header whose data holds text.
size_t BlockHolding(const std::string& file, const std::string& text) {
    return file.find(text) - oefixture::kBlockHeaderSize;
}

TEST_F(DbxScannerTest, DamagedChainsLoseNoOtherMessage) {
    const std::string first = Message("first", 1300), second = Message("second", 1300), third = Message("third", 200);
    const std::string clean = BuildDbx({{first, {}, ChainFault::None},
                                        {second, {}, ChainFault::None},
                                        {third, {}, ChainFault::None}});
    const size_t secondAt = BlockHolding(clean, second.substr(0, 40));
    struct Case {
        const char* name;
        size_t block;       // the block whose header word changes
        size_t word;        // byte offset of the word in the header
        uint32_t value;     // its new value, or the bit flipped when flip
        bool flip;
        std::vector<std::string> expected;  // the messages handed on
        std::vector<StoreItem> items;       // what was said of each
    };
    const Case cases[] = {
        // The first message's last block links into the second message's
        // first block: the first ends where it ended, the second is its own.
        // The first message's last block links into the second message's
        // first block: the first ends where it ended (a damaged chain, for
        // all the reader knows), the second is its own.
        {"cross-linked", BlockHolding(clean, first.substr(1024, 40)), 12, static_cast<uint32_t>(secondAt), false,
         {first, second, third}, {StoreItem::kDamaged, StoreItem::kWhole, StoreItem::kWhole}},
        {"used of a first block flipped", secondAt, 8, 1u << 3, true, {first, second, third}, {}},
        {"used of a middle block flipped", BlockHolding(clean, second.substr(512, 40)), 8, 1u << 8, true,
         {first, second, third}, {}},
    };
    for (const Case& c : cases) {
        std::string file = clean;
        uint32_t value = c.value;
        if (c.flip) {
            uint32_t old = 0;
            for (int i = 3; i >= 0; --i) old = old << 8 | static_cast<unsigned char>(file[c.block + c.word + i]);
            value = old ^ c.value;
        }
        oefixture::PutLe32(file, c.block + c.word, value);
        ClearTaken();
        ASSERT_EQ(Read(file), StoreRead::kDone) << c.name;
        ASSERT_EQ(messages_.size(), c.expected.size()) << c.name;
        const std::vector<StoreItem> whole(c.expected.size(), StoreItem::kWhole);
        EXPECT_EQ(items_, c.items.empty() ? whole : c.items) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(messages_[i], kPrefix + c.expected[i]) << c.name << i;
        EXPECT_EQ(CountDbxMessages(Dir() + "Inbox.dbx"), static_cast<int>(c.expected.size())) << c.name;
    }
}

TEST_F(DbxScannerTest, MessagesThatCannotBeFoundStillCount) {
    const std::string first = Message("first", 700), second = Message("second", 300);
    const std::string whole = BuildDbx({{first, {}, ChainFault::None}, {second, {}, ChainFault::None}});
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> handed;
        int expected;  // messages the file holds
    };
    std::string lostFirst = whole;
    lostFirst.replace(BlockHolding(whole, first.substr(0, 40)), 16, 16, '\0');
    const Case cases[] = {
        {"whole", whole, {first, second}, 2},
        // Its second block is told as text no message leads to.
        {"the first message's first block lost", lostFirst, {second}, 2},
        {"cut inside the header", whole.substr(0, 100), {}, 1},
        {"no message database", std::string(300, 'x'), {}, 0},
    };
    for (const Case& c : cases) {
        ClearTaken();
        ASSERT_EQ(Read(c.file), StoreRead::kDone) << c.name;
        ASSERT_EQ(messages_.size(), c.handed.size()) << c.name;
        EXPECT_LE(items_.size(), static_cast<size_t>(c.expected)) << c.name;
        for (size_t i = 0; i < c.handed.size(); ++i) EXPECT_EQ(messages_[i], kPrefix + c.handed[i]) << c.name;
        EXPECT_EQ(CountDbxMessages(Dir() + "Inbox.dbx"), static_cast<int>(c.handed.size())) << c.name;
        EXPECT_EQ(ExpectedDbxMessages(Dir() + "Inbox.dbx"), c.expected) << c.name;
    }
}

TEST_F(DbxScannerTest, FindsMessagesWhateverHeaderTheyBeginWith) {
    // Messages whose first header is none of the usual ones, and messages
    // whose later blocks begin with a header line (a continuation, not a
    // message of its own).
    const std::vector<std::string> firstLines{
        "DKIM-Signature: v=1; a=rsa-sha256; d=example.org; s=k1; b=AbC=\r\n",
        "ARC-Seal: i=1; a=rsa-sha256; cv=none; d=example.org; s=k1; b=AbC=\r\n",
        "Authentication-Results: mx.example.org; spf=pass smtp.mailfrom=example.org\r\n",
        "MIME-Version: 1.0\r\n",
        "Cc: c@example.org\r\n",
        "References: <a@example.org>\r\n",
        "subject: lower case\r\n",
        "X-Mailer: any other header\r\n",
    };
    std::vector<DbxMessage> messages;
    for (size_t i = 0; i < firstLines.size(); ++i)
        messages.push_back({firstLines[i] + Message(std::to_string(i), 200 + 300 * i), {}, ChainFault::None});
    std::string headers = "Received: from a\r\n";
    while (headers.size() < 512) headers += "X-Filler: " + std::to_string(headers.size()) + "\r\n";
    headers.resize(512);
    headers += "Comments: the second block begins with a header line\r\n";
    messages.push_back({headers + Message("long header", 700), {2, 1, 3}, ChainFault::None});
    ASSERT_EQ(Read(BuildDbx(messages)), StoreRead::kDone);
    ASSERT_EQ(messages_.size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages_[i], kPrefix + messages[i].bytes) << i;
        EXPECT_EQ(items_[i], StoreItem::kWhole) << i;
    }
    EXPECT_EQ(ExpectedDbxMessages(Dir() + "Inbox.dbx"), static_cast<int>(messages.size()));
}

TEST_F(DbxScannerTest, FindsMessagesPastManyCandidates) {
    // More than 600000 header-like windows before the one message (none of
    // them at the offset it claims, so that none is taken for a lost block).
    std::string file;
    constexpr uint32_t kWindows = 600001;
    file.reserve(kWindows * 16 + 600);
    for (uint32_t i = 0; i < kWindows; ++i) {
        std::string header(16, '\0');
        oefixture::PutLe32(header, 0, i * 16 + 1);
        oefixture::PutLe32(header, 4, 512);
        oefixture::PutLe32(header, 8, 512);
        file += header;
    }
    std::string block(16, '\0');
    oefixture::PutLe32(block, 0, static_cast<uint32_t>(file.size()));
    oefixture::PutLe32(block, 4, 512);
    oefixture::PutLe32(block, 8, 40);
    const std::string text = Message("late", 40);
    file += block + text + std::string(512 - text.size(), '\0');
    ASSERT_EQ(Read(file), StoreRead::kDone);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], kPrefix + text);
}

TEST_F(DbxScannerTest, StopsWhenTheHandlerSaysSoAndReportsAMissingFile) {
    WriteFile(Dir() + "Inbox.dbx",
              BuildDbx({{Message("a", 100), {}, ChainFault::None}, {Message("b", 100), {}, ChainFault::None}}));
    EXPECT_EQ(ReadDbxMessages(Dir() + "Inbox.dbx", MessageFile(), Keep(1)), StoreRead::kStopped);
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(ReadDbxMessages(Dir() + "none.dbx", MessageFile(), Keep()), StoreRead::kCannotOpen);
    EXPECT_EQ(CountDbxMessages(Dir() + "none.dbx"), 0);
    EXPECT_EQ(ReadDbxMessages(Dir() + "Inbox.dbx", Dir() + "no/such/dir/message.tmp", Keep()),
              StoreRead::kCannotWrite);
}

}  // namespace
