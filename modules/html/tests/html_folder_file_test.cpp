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

std::string Block(const std::string& item, size_t bodySize = 10) {
    return "</P></HEAD><BODY><HR>\n<P>\nKX From: ann<BR>" + ItemMark(item) +
           "\nSubject: s<BR>\nDate: d<BR>\nTo: t<BR>\n" + std::string(bodySize, 'b') + "\n";
}

TEST(FolderFile, ARunAfterACrashKeepsWhatWasDurableAndKnowsItsItems) {
    TestDir dir("folder-file");
    const std::string path = (dir.Path() / "Inbox.htm").string();
    const std::string durable = Block("aaaa") + Block("bbbb");
    char header[64];
    std::snprintf(header, sizeof header, "<!-- KX %016ld -->\n", static_cast<long>(29 + durable.size()));
    // A third block the crashed run wrote but never synced, cut midway.
    std::ofstream(path, std::ios::binary) << header << durable << Block("cccc").substr(0, 40);

    FolderFile f;
    ASSERT_TRUE(f.Open(path));
    EXPECT_TRUE(f.HoldsDurably("aaaa"));
    EXPECT_TRUE(f.HoldsDurably("bbbb"));
    EXPECT_FALSE(f.Holds("cccc"));
    EXPECT_FALSE(f.Holds(""));
    EXPECT_EQ(fs::file_size(path), 29 + durable.size());

    f.BeginBlock();
    std::fputs(Block("cccc").c_str(), f.Stream());
    ASSERT_TRUE(f.EndBlock("cccc"));
    EXPECT_TRUE(f.Holds("cccc"));
    EXPECT_FALSE(f.HoldsDurably("cccc"));
    ASSERT_TRUE(f.Close());

    FolderFile again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_TRUE(again.HoldsDurably("cccc"));
    EXPECT_TRUE(again.Close());
}

TEST(FolderFile, AFileWithoutItsHeaderIsNotContinued) {
    TestDir dir("folder-file");
    const std::string path = (dir.Path() / "Inbox.htm").string();
    std::ofstream(path) << Block("aaaa");
    FolderFile f;
    EXPECT_FALSE(f.Open(path));
    EXPECT_EQ(fs::file_size(path), Block("aaaa").size()) << "the file is left as it is";
}

// A run that ended while it created the folder file left part of the header
// line at most: the file holds no message and is made again. Anything else
// that is not a whole header is left as it is.
TEST(FolderFile, AFileCutWithinItsHeaderIsMadeAgainAndOtherShortFilesAreLeft) {
    TestDir dir("folder-file");
    const std::string path = (dir.Path() / "Inbox.htm").string();
    const std::string header = "<!-- KX 0000000000000029 -->\n";
    ASSERT_EQ(header.size(), 29u);
    for (size_t cut = 0; cut <= header.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << header.substr(0, cut);
        FolderFile f;
        ASSERT_TRUE(f.Open(path));
        f.BeginBlock();
        std::fputs(Block("aaaa").c_str(), f.Stream());
        ASSERT_TRUE(f.EndBlock("aaaa"));
        ASSERT_TRUE(f.Close());
        FolderFile again;
        ASSERT_TRUE(again.Open(path));
        EXPECT_TRUE(again.HoldsDurably("aaaa"));
        EXPECT_TRUE(again.Close());
        fs::remove(path);
    }
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    for (const std::string kept : {"<HTML>\n", "<!-- KX 12a", "<!-- KX 0000000000000029 -> "}) {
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
    f.BeginBlock();
    std::fputs(Block("aaaa").c_str(), f.Stream());
    ASSERT_TRUE(f.EndBlock("aaaa"));
    const uintmax_t kept = fs::file_size(path);

    const bool written = velmora::testing::UnderFileSizeLimit(4096, [&] {
        f.BeginBlock();
        std::fputs(Block("bbbb", 10000).c_str(), f.Stream());
        return f.EndBlock("bbbb");
    });

    EXPECT_FALSE(written);
    EXPECT_FALSE(f.Holds("bbbb"));
    EXPECT_EQ(fs::file_size(path), kept);
    ASSERT_TRUE(f.Close());
    FolderFile again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_TRUE(again.HoldsDurably("aaaa"));
    EXPECT_TRUE(again.Close());
}

}  // namespace
