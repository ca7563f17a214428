// Independent readers of the fixture files: undbx extracts every message of
// a DBX file of the email corpus byte for byte, whatever the order of the
// blocks in the file, and Python's mailbox module reads a headerless MBX file
// into the same messages.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "file_digest.h"
#include "run_program.h"

namespace oefixture::testing {
namespace {

using mapitools::testing::Program;
using mapitools::testing::RunProgram;
using oetools::testing::ReadBytes;
using oetools::testing::Sha256;
namespace fs = std::filesystem;

std::string Which(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
    return {};
}

class PeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        corpus_ = oetools::testing::EmailCorpus();
        if (corpus_.empty()) FAIL() << "tests/data/python-email is absent";
        std::string pattern = (fs::temp_directory_path() / "oefixture-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    std::string dir_;
    std::vector<std::string> corpus_;
};

TEST_F(PeerTest, UndbxExtractsEveryMessageByteForByte) {
    const std::string undbx = Which("undbx");
    if (undbx.empty()) FAIL() << "undbx is not installed (scripts/install-deps.sh)";
    std::vector<std::string> args{Program("oefixture"), "dbx", dir_ + "corpus.dbx"};
    std::vector<std::string> expected;
    for (const std::string& p : corpus_) {
        std::string bytes = ReadBytes(p);
        expected.push_back(Sha256(bytes));
        // Messages of three or more blocks are laid last block first.
        size_t blocks = (bytes.size() + 511) / 512;
        std::string order;
        for (size_t b = blocks; blocks >= 3 && b >= 1; --b) {
            order += order.empty() ? ":order=" : ",";
            order += std::to_string(b);
        }
        args.push_back(p + order);
    }
    ASSERT_EQ(RunProgram(args), 0);
    ASSERT_EQ(RunProgram({undbx, "-v", "0", dir_ + "corpus.dbx", dir_ + "out"}), 0);
    std::vector<std::string> extracted;
    for (const auto& e : fs::recursive_directory_iterator(dir_ + "out"))
        if (e.is_regular_file()) extracted.push_back(Sha256(ReadBytes(e.path().string())));
    std::sort(expected.begin(), expected.end());
    std::sort(extracted.begin(), extracted.end());
    EXPECT_EQ(extracted, expected);
}

TEST_F(PeerTest, PythonMailboxReadsAHeaderlessMbxIntoTheSameMessages) {
    // mbox readers split at every line that begins "From " and drop an empty
    // last line before the next separator, so messages with either stay out.
    std::vector<std::string> args{Program("oefixture"), "mbx", dir_ + "corpus.mbx"};
    std::string expected;
    for (const std::string& p : corpus_) {
        std::string bytes = ReadBytes(p);
        if (bytes.rfind("From ", 0) == 0 || bytes.find("\nFrom ") != std::string::npos || bytes.empty() ||
            bytes.back() != '\n' || bytes.ends_with("\n\n"))
            continue;
        expected += Sha256(bytes) + "\n";
        args.push_back(p);
    }
    ASSERT_GT(args.size(), 30u);
    ASSERT_EQ(RunProgram(args), 0);
    const char* script =
        "import hashlib, mailbox, sys\n"
        "box = mailbox.mbox(sys.argv[1], create=False)\n"
        "with open(sys.argv[2], 'w') as out:\n"
        "    for key in box.keys():\n"
        "        out.write(hashlib.sha256(box.get_bytes(key)).hexdigest() + '\\n')\n";
    ASSERT_EQ(RunProgram({Which("python3"), "-c", script, dir_ + "corpus.mbx", dir_ + "sums.txt"}), 0);
    EXPECT_EQ(ReadBytes(dir_ + "sums.txt"), expected);
}

}  // namespace
}  // namespace oefixture::testing
