// Independent readers of the same store files: undbx extracts the messages
// of a DBX file that the scanner hands on, and Python's mailbox module splits
// a headerless MBX file into the messages the splitter hands on.
#include "dbx_scanner.h"
#include "dbx_writer.h"
#include "mbx_splitter.h"
#include "mbx_writer.h"
#include "peer_process.h"
#include "store_file_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

std::string Which(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
    return {};
}

// Lines of every kind a message may hold: TABs, a long line, either line end.
std::string Message(int number, size_t lineLength) {
    std::string text = "From: a" + std::to_string(number) + "@example.org\r\nSubject: m\t" +
                       std::to_string(number) + "\r\n\r\n";
    text += std::string(lineLength, static_cast<char>('a' + number % 26)) + "\r\n";
    for (int line = 0; line < number * 20; ++line) text += "\tline " + std::to_string(line) + "\n";
    return text + "end\r\n";
}

class StoreFilesPeerTest : public StoreFileTest {};

TEST_F(StoreFilesPeerTest, UndbxExtractsTheMessagesTheScannerHandsOn) {
    const std::string undbx = Which("undbx");
    if (undbx.empty()) FAIL() << "undbx is not installed (scripts/install-deps.sh)";
    std::vector<oefixture::DbxMessage> messages;
    for (int i = 0; i < 8; ++i) {
        oefixture::DbxMessage m{Message(i, 100 + 700 * i), {}, oefixture::ChainFault::None};
        const size_t blocks = (m.bytes.size() + 511) / 512;
        for (size_t b = blocks; i % 2 == 1 && b >= 1; --b) m.blockOrder.push_back(static_cast<int>(b));
        messages.push_back(m);
    }
    WriteFile(Dir() + "Inbox.dbx", oefixture::BuildDbx(messages));
    ASSERT_EQ(ReadDbxMessages(Dir() + "Inbox.dbx", MessageFile(), Keep()), StoreRead::kDone);
    bool ok = false;
    RunPeer(undbx, {"-v", "0", Dir() + "Inbox.dbx", Dir() + "out"}, "", ok);
    ASSERT_TRUE(ok);
    std::vector<std::string> extracted, ours;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Dir() + "out"))
        if (e.is_regular_file()) extracted.push_back(ReadFile(e.path().string()));
    for (const std::string& m : messages_) {
        ASSERT_EQ(m.substr(0, 8), "From -\r\n");
        ours.push_back(m.substr(8));
    }
    std::sort(extracted.begin(), extracted.end());
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours.size(), messages.size());
    EXPECT_EQ(ours, extracted);
}

TEST_F(StoreFilesPeerTest, PythonMailboxSplitsAnMbxIntoTheSameMessages) {
    std::vector<std::string> messages;
    for (int i = 0; i < 6; ++i) messages.push_back(Message(i, 3000 * i));
    WriteFile(Dir() + "Inbox.mbx", oefixture::BuildMbx(messages, false));
    ASSERT_EQ(ReadMbxMessages(Dir() + "Inbox.mbx", MessageFile(), Keep()), StoreRead::kDone);
    // Each message as mailbox gives it: its separator line (whose CR mailbox
    // keeps in the text), then its bytes.
    const char* script =
        "import mailbox, sys\n"
        "box = mailbox.mbox(sys.argv[1], create=False)\n"
        "for key in box.keys():\n"
        "    line = b'From ' + box.get_message(key).get_from().encode() + b'\\n'\n"
        "    sys.stdout.write((line + box.get_bytes(key)).hex() + '\\n')\n";
    bool ok = false;
    const std::string out = RunPeer(PYTHON3_EXECUTABLE, {"-c", script, Dir() + "Inbox.mbx"}, "", ok);
    ASSERT_TRUE(ok);
    std::vector<std::string> theirs;
    std::stringstream lines(out);
    for (std::string hex; std::getline(lines, hex);) {
        std::string bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        theirs.push_back(bytes);
    }
    ASSERT_EQ(theirs.size(), messages_.size());
    // Without the header the splitter drops the file's first line, the
    // first message's separator.
    const size_t firstLineEnd = theirs[0].find('\n');
    theirs[0].erase(0, firstLineEnd + 1);
    EXPECT_EQ(messages_, theirs);
}

}  // namespace
