// Text files into the exclude list and the free-text folder list.
#include "text_list_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A named byte input and the lines the reader must return for it.
struct TextCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(ReadTextListLines, ReadsEachEncodingAsUtf8) {
    // Windows-1252 byte E9 comes back as UTF-8 C3 A9. The UTF-16 inputs need their explicit length
    // of 12 because they hold zero bytes. Their marks and CR are dropped, and the big-endian one
    // has two line ends, which gives an empty line.
    const TextCase cases[] = {
        {"plain with CR LF", "Inbox\r\nSent Items\n", {"Inbox", "Sent Items"}},
        {"UTF-8 without a mark", "Zo\xC3\xAB\n", {"Zo\xC3\xAB"}},
        {"Windows-1252 without a mark", "caf\xE9\n", {"caf\xC3\xA9"}},
        {"UTF-8 mark", "\xEF\xBB\xBFZo\xC3\xAB\nx", {"Zo\xC3\xAB", "x"}},
        {"UTF-16 LE mark", std::string("\xFF\xFEZ\0\xEB\0\r\0\n\0x\0", 12), {"Z\xC3\xAB", "x"}},
        {"UTF-16 BE mark", std::string("\xFE\xFF\0Z\0\xEB\0\n\0\n\0x", 12), {"Z\xC3\xAB", "", "x"}},
        {"empty lines stay", "a\n\nb\n", {"a", "", "b"}},
        {"empty file", "", {}},
    };
    for (const TextCase& c : cases) {
        std::istringstream in(c.bytes);
        EXPECT_EQ(ReadTextListLines(in), c.lines) << c.name;
    }
}

TEST(LoadTextListFile, ReplacesTheListAndMarksModified) {
    // The process id in the name keeps parallel test processes from sharing a file.
    const fs::path path = fs::temp_directory_path() / ("text-list-" + std::to_string(getpid()) + ".txt");
    std::ofstream(path, std::ios::binary) << "Junk\r\nDrafts\r\n";
    Configuration c;
    c.exclude = {"old"};
    int modified = 0;
    // The callback counts change notices, and each successful load raises one.
    FolderListsModel lists(c, [&] { ++modified; });
    EXPECT_TRUE(LoadExcludeListFile(lists, path.string()));
    EXPECT_EQ(c.exclude, (std::vector<std::string>{"Junk", "Drafts"}));
    EXPECT_TRUE(LoadFolderTextFile(lists, path.string()));
    EXPECT_EQ(c.folderText, (std::vector<std::string>{"Junk", "Drafts"}));
    EXPECT_EQ(modified, 2);
    fs::remove(path);

    // Once the file is gone, the load fails, the list keeps its earlier lines and no notice is
    // raised.
    EXPECT_FALSE(LoadExcludeListFile(lists, path.string()));
    EXPECT_EQ(c.exclude, (std::vector<std::string>{"Junk", "Drafts"}));
    EXPECT_EQ(modified, 2);
}

}  // namespace
