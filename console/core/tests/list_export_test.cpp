// The list export: each list's lines, cells kept in their columns, values a
// spreadsheet would run guarded and loaded back as they were, and a file
// replaced only when fully written.
#include "delimited_grids.h"
#include "list_export.h"
#include "scripted_prompter.h"
#include "text_list_file.h"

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

// Each value, the field a grid row gives it and the line a list gives it: a
// spreadsheet opening the file would run the unguarded ones.
const struct {
    const char* value;
    const char* field;
    const char* line;
} kGuarded[] = {
    {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\"", "'=HYPERLINK(\"http://x\")"},
    {"-pw1", "'-pw1", "'-pw1"},
    {"+1 555 0100 x", "'+1 555 0100 x", "'+1 555 0100 x"},
    // An international phone number can run nothing and stands as it is.
    {"+1 555 0100", "+1 555 0100", "+1 555 0100"},
    {"@SUM(1)", "'@SUM(1)", "'@SUM(1)"},
    // A value that begins with the guard's own mark gets one more, so that
    // loading takes off exactly what the export added.
    {"'=1+1", "''=1+1", "''=1+1"},
    {"'quoted", "'quoted", "'quoted"},
    {"a=b", "a=b", "a=b"},
};

TEST(ListExport, GuardsFormulasAndTheLoadersGiveEachValueBack) {
    const fs::path dir = fs::temp_directory_path() / ("list-export-guard-" + std::to_string(getpid()));
    fs::create_directories(dir);
    Configuration c;
    for (const auto& g : kGuarded) {
        c.batch.push_back(Row({"ann", g.value}));
        c.exclude.push_back(g.value);
    }
    const std::vector<std::string> batch = ExportLines(c, ExportedList::kBatch);
    const std::vector<std::string> exclude = ExportLines(c, ExportedList::kExclude);
    ASSERT_EQ(batch.size(), std::size(kGuarded));
    ASSERT_EQ(exclude.size(), std::size(kGuarded));
    for (size_t i = 0; i < std::size(kGuarded); ++i) {
        EXPECT_EQ(batch[i], std::string("ann;") + kGuarded[i].field + ";");
        EXPECT_EQ(exclude[i], kGuarded[i].line);
    }

    const std::string batchPath = (dir / "batch.csv").string(), excludePath = (dir / "exclude.csv").string();
    ASSERT_EQ(WriteExport(batchPath, batch), "");
    ASSERT_EQ(WriteExport(excludePath, exclude), "");
    std::vector<BatchRow> rows;
    BatchRowsGrid grid(rows);
    ScriptedPrompter prompter;
    ASSERT_TRUE(LoadDelimitedPath(batchPath, grid, kBatchLoad, prompter));
    const std::optional<std::vector<std::string>> lines = ReadTextListFile(excludePath);
    ASSERT_TRUE(lines);
    ASSERT_GE(rows.size(), std::size(kGuarded));
    ASSERT_EQ(lines->size(), std::size(kGuarded));
    for (size_t i = 0; i < std::size(kGuarded); ++i) {
        EXPECT_EQ(rows[i].vars[1], kGuarded[i].value);
        EXPECT_EQ((*lines)[i], kGuarded[i].value);
    }
    fs::remove_all(dir);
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
