// The folder file across a crash and a failed write.
#include "archive_test_files.h"
#include "file_size_limit.h"
#include "html_folder_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ItemBlock(const std::string& item, size_t bodySize = 10) {
    return "</P></HEAD><BODY><HR>\n<P>\nKX From: ann<BR>" + ItemMark(item) +
           "\nSubject: s<BR>\nDate: d<BR>\nTo: t<BR>\n" + std::string(bodySize, 'b') + "\n";
}

// Writes one block into the folder file, as the module does.
bool Take(FolderFile& f, const std::string& item, size_t bodySize = 10) {
    f.BeginBlock();
    std::fputs(ItemBlock(item, bodySize).c_str(), f.Stream());
    return f.EndBlock(item);
}

// Whether a later run finds the item durable in the folder file at `path`.
bool ALaterRunHolds(const std::string& path, const std::string& item) {
    FolderFile again;
    const bool holds = again.Open(path) && again.HoldsDurably(item);
    return again.Close() && holds;
}

TEST(FolderFile, ARunAfterACrashKeepsWhatWasDurableAndKnowsItsItems) {
    TestDir dir("folder-file");
    const std::string path = (dir.Path() / "Inbox.htm").string();
    const std::string durable = ItemBlock("aaaa") + ItemBlock("bbbb");
    char header[64];
    std::snprintf(header, sizeof header, "<!-- KX %016ld -->\n", static_cast<long>(29 + durable.size()));
    // A third block the crashed run wrote but never synced, cut midway.
    std::ofstream(path, std::ios::binary) << header << durable << ItemBlock("cccc").substr(0, 40);

    FolderFile f;
    ASSERT_TRUE(f.Open(path));
    EXPECT_TRUE(f.HoldsDurably("aaaa"));
    EXPECT_TRUE(f.HoldsDurably("bbbb"));
    EXPECT_FALSE(f.Holds("cccc"));
    EXPECT_FALSE(f.Holds(""));
    EXPECT_EQ(fs::file_size(path), 29 + durable.size());

    ASSERT_TRUE(Take(f, "cccc"));
    EXPECT_TRUE(f.Holds("cccc"));
    EXPECT_FALSE(f.HoldsDurably("cccc"));
    ASSERT_TRUE(f.Close());
    EXPECT_TRUE(ALaterRunHolds(path, "cccc"));
}

// A run that ended while it created the folder file left part of the header
// line at most: the file holds no message and is made again.
TEST(FolderFile, AFileCutWithinItsHeaderIsMadeAgain) {
    TestDir dir("folder-file");
    const std::string path = (dir.Path() / "Inbox.htm").string();
    const std::string header = "<!-- KX 0000000000000029 -->\n";
    ASSERT_EQ(header.size(), 29u);
    for (size_t cut = 0; cut <= header.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << header.substr(0, cut);
        FolderFile f;
        ASSERT_TRUE(f.Open(path));
        ASSERT_TRUE(Take(f, "aaaa"));
        ASSERT_TRUE(f.Close());
        EXPECT_TRUE(ALaterRunHolds(path, "aaaa"));
        fs::remove(path);
    }
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

// Anything else that does not begin with a whole header may be the user's: it
// is left as it is.
TEST(FolderFile, AFileWithoutItsHeaderIsNotContinued) {
    TestDir dir("folder-file");
    const std::string path = (dir.Path() / "Inbox.htm").string();
    for (const std::string& kept :
         {ItemBlock("aaaa"), std::string("<HTML>\n"), std::string("<!-- KX 12a"),
          std::string("<!-- KX 0000000000000029 -> ")}) {
        SCOPED_TRACE(kept);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << kept;
        FolderFile f;
        EXPECT_FALSE(f.Open(path));
        EXPECT_EQ(fs::file_size(path), kept.size()) << "the file is left as it is";
    }
}

// A block that outgrows the file-size limit is cut off again; the blocks
// before it stay and become durable.
TEST(FolderFile, ABlockThatCannotBeWrittenIsCutOffAndTheOthersKept) {
    TestDir dir("folder-file");
    const std::string path = (dir.Path() / "Inbox.htm").string();
    FolderFile f;
    ASSERT_TRUE(f.Open(path));
    ASSERT_TRUE(Take(f, "aaaa"));
    const uintmax_t kept = fs::file_size(path);

    const bool written =
        velmora::testing::UnderFileSizeLimit(4096, [&] { return Take(f, "bbbb", 10000); });

    EXPECT_FALSE(written);
    EXPECT_FALSE(f.Holds("bbbb"));
    EXPECT_EQ(fs::file_size(path), kept);
    ASSERT_TRUE(f.Close());
    EXPECT_TRUE(ALaterRunHolds(path, "aaaa"));
}

}  // namespace
