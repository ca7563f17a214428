// The list export: each list's lines, cells kept in their columns, and a
// file replaced only when fully written.
#include "list_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

BatchRow Row(std::initializer_list<const char*> values) {
    BatchRow row;
    size_t i = 0;
    for (const char* value : values) row.vars[i++] = value;
    return row;
}

TEST(ListExport, LinesOfEachList) {
    Configuration c;
    c.batch = {Row({"ann", "pw1"}), Row({}), Row({"bob", "", "x"}), Row({"semi;colon", "say \"hi\"", "a,b"})};
    c.folderMap = {{"Inbox", "Old/Inbox"}, {"", ""}, {"", "Sent"}};
    c.translation = {{"ann@old", "ann@new"}};
    c.exclude = {"Trash", "", "Junk"};
    c.convertLists[0] = {{"Inbox", true}, {"Sent", false}};
    c.folderText = {"Typed", "", "Also typed"};
    struct Case {
        ExportedList list;
        bool folderTextInUse;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // Trailing empty cells and empty rows are left out; a middle one stays.
        {ExportedList::kBatch, false, {"ann;pw1;", "bob;;x;", "\"semi;colon\";\"say \"\"hi\"\"\";\"a,b\";"}},
        {ExportedList::kFolderMap, false, {"Inbox;Old/Inbox;", ";Sent;"}},
        {ExportedList::kTranslation, false, {"ann@old;ann@new;"}},
        {ExportedList::kExclude, false, {"Trash", "Junk"}},
        // The check states are not exported; while the folders are typed,
        // the typed text is exported instead of the check list.
        {ExportedList::kConvert, false, {"Inbox", "Sent"}},
        {ExportedList::kConvert, true, {"Typed", "Also typed"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.list));
        c.folderTextInUse = k.folderTextInUse;
        EXPECT_EQ(ExportLines(c, k.list), k.lines);
    }
    EXPECT_TRUE(ExportLines(Configuration{}, ExportedList::kFolderMap).empty());
}

TEST(ListExport, WritesCrLfLinesAndReportsFailures) {
    const fs::path dir = fs::temp_directory_path() / ("list-export-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "export.csv").string();
    std::ofstream(path) << "old content";
    EXPECT_EQ(WriteExport(path, {"ann;pw;", "Zoë;"}), "");
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "ann;pw;\r\nZoë;\r\n");
    EXPECT_EQ(WriteExport(path, {}), "");
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(ExportedMessage(0), "0 lines have been exported");

    EXPECT_EQ(WriteExport((dir / "missing" / "export.csv").string(), {"a;"}), "Cannot open file");
    fs::remove_all(dir);
}

}  // namespace
