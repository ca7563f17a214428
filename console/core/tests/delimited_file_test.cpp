// Delimited files into the lists window's grids: delimiter choice, fields and
// quotes, encodings, line lengths, rows already filled and the row limit.
#include "delimited_grids.h"
#include "scripted_prompter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using Kind = ScriptedPrompter::Kind;

// Loads text into a map holding `map`; the warning expected, if any.
std::vector<PairRow> LoadMap(const std::string& text, std::vector<PairRow> map = {},
                             const std::string& warning = {}) {
    // Only a non-empty warning is registered with the prompter, so a call without one sets no
    // expectation.
    ScriptedPrompter prompter;
    if (!warning.empty()) prompter.Expect(Kind::kWarn, warning);
    std::istringstream in(text);
    // The grid writes into the parameter copy `map`, which is returned, so the caller sees the
    // rows as they stand after the load.
    PairRowsGrid grid(map);
    // Uses the folder-map load's first and end column and its row limit, so a line gives at most
    // the two fields of a PairRow.
    LoadDelimitedFile(in, grid, kFolderMapLoad.firstColumn, kFolderMapLoad.endColumn,
                      kFolderMapLoad.rowLimit, prompter);
    return map;
}

// The rows up to the last one with a value.
std::vector<PairRow> Filled(std::vector<PairRow> rows) {
    while (!rows.empty() && rows.back() == PairRow{}) rows.pop_back();
    return rows;
}

// One input text, the filled rows it must give, and a name printed when it fails.
struct LineCase {
    const char* name;
    std::string text;
    std::vector<PairRow> rows;
};

TEST(LoadDelimitedFile, ReadsFieldsIntoTheMapColumns) {
    // A field far longer than any fixed line buffer, to show that a long line is read whole as one
    // row.
    const std::string longField(100000, 'x');
    // Delimiter choice: "a;b;c,d" holds two semicolons against one comma, so ';' is used; "a;b,c"
    // holds one of each and is read with commas. Bytes that are not valid UTF-8 are taken as
    // Windows-1252 and stored as UTF-8.
    const LineCase cases[] = {
        {"two semicolons beat one comma", "a;b;c,d\n", {{"a", "b"}}},
        {"one of each reads commas", "a;b,c\n", {{"a;b", "c"}}},
        {"a quoted delimiter stays in its field", "\"x,y\",z\n", {{"x,y", "z"}}},
        {"quoted semicolons do not choose the delimiter", "\"a;b;c\",d\ne;f,g\n",
         {{"a;b;c", "d"}, {"e;f", "g"}}},
        {"a doubled quote is one quote", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
        {"a third field is dropped", "a,b,c\n", {{"a", "b"}}},
        {"blanks stay as written", "  a ,\" b \" \n", {{"  a ", " b  "}}},
        {"a quoted value holds line breaks and delimiters", "\"x\r\ny,z\",w\nv,u\n",
         {{"x\ny,z", "w"}, {"v", "u"}}},
        {"a quote inside a value is a character", "O\"Brien,x\n", {{"O\"Brien", "x"}}},
        {"CR LF line ends", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"an empty line gives an empty row", "a,b\n\nc,d", {{"a", "b"}, {}, {"c", "d"}}},
        {"an empty first line does not choose the delimiter", "\na;b\n", {{}, {"a", "b"}}},
        {"a line starting with 0x01 ends the data", "a,b\n\x01\nc,d\n", {{"a", "b"}}},
        {"a one-line file after a byte-order mark", "\xEF\xBB\xBF" "a;b", {{"a", "b"}}},
        {"a byte-order mark on its own line", "\xEF\xBB\xBF\na;b\n", {{"a", "b"}}},
        {"UTF-8 without a mark stays", "Zo\xC3\xAB;x\n", {{"Zo\xC3\xAB", "x"}}},
        {"Windows-1252 without a mark", "caf\xE9;\x80\n", {{"caf\xC3\xA9", "\xE2\x82\xAC"}}},
        {"a long line is one row", longField + ",y\nz\n", {{longField, "y"}, {"z", ""}}},
    };
    // Each case starts from an empty map; the loader's trailing empty row is trimmed before
    // comparing.
    for (const LineCase& c : cases) EXPECT_EQ(Filled(LoadMap(c.text)), c.rows) << c.name;
}

// An empty file, a byte-order mark alone or with a line end, and a first line starting with 0x01
// all draw kLoadFileFailed and load no row.
TEST(LoadDelimitedFile, FileWithoutDataLineIsReported) {
    for (const std::string text : {"", "\xEF\xBB\xBF", "\xEF\xBB\xBF\n", "\x01 end\na,b\n"})
        EXPECT_EQ(Filled(LoadMap(text, {}, std::string(kLoadFileFailed))), std::vector<PairRow>{})
            << text;
}

// Filled rows sit at indexes 0, 2 and 4, so the three lines land at 1, 3 and 5; the last one is
// appended beyond the old end.
TEST(LoadDelimitedFile, StepsOverRowsHoldingAValue) {
    // A row holding only its new folder counts as filled.
    const std::vector<PairRow> before = {{"x", ""}, {}, {"", "y"}, {}, {"w", "v"}};
    // The row {"", "y"} at index 2 is stepped over just like {"x", ""}.
    EXPECT_EQ(Filled(LoadMap("1,a\n2,b\n3,c\n", before)),
              (std::vector<PairRow>{{"x", ""}, {"1", "a"}, {"", "y"}, {"2", "b"}, {"w", "v"}, {"3", "c"}}));
}

// One line read gives two rows: the filled one and an empty row kept at the end.
TEST(LoadDelimitedFile, KeepsAnEmptyRowAtTheEnd) {
    std::vector<PairRow> map = LoadMap("a,b\n");
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.back(), PairRow{});
}

// Builds `count` lines "old1;new" to "old<count>;new", each ending in '\n'.
std::string MapLines(size_t count) {
    std::string text;
    for (size_t i = 1; i <= count; ++i) text += "old" + std::to_string(i) + ";new\n";
    return text;
}

// Both 999 and 1200 lines draw kMaximumRowsReached and keep exactly old1 to old999, while 998
// lines load without a warning, so reaching 999 filled rows is what triggers it.
TEST(LoadDelimitedFile, MaximumRowsKeepsTheRowsRead) {
    for (size_t lines : {999u, 1200u}) {
        const std::vector<PairRow> map = Filled(LoadMap(MapLines(lines), {}, std::string(kMaximumRowsReached)));
        ASSERT_EQ(map.size(), 999u) << lines;
        EXPECT_EQ(map.front(), (PairRow{"old1", "new"}));
        EXPECT_EQ(map.back(), (PairRow{"old999", "new"}));
    }
    EXPECT_EQ(Filled(LoadMap(MapLines(998))).size(), 998u);
}

TEST(LoadDelimitedFile, BatchRowsFillVariablesOneToEight) {
    // Row 0 is filled and migrated, so the first line must go to row 1, and row 0 and its mark
    // must stay as they were.
    std::vector<BatchRow> batch(2);
    batch[0].vars[0] = "busy";
    batch[0].migrated = true;
    ScriptedPrompter prompter;
    // The first line holds nine fields; only eight variables exist, so "9" is dropped.
    std::istringstream in("u1;p1;3;4;5;6;7;8;9\nu2\n");
    BatchRowsGrid grid(batch);
    const DelimitedLoad load = LoadDelimitedFile(in, grid, kBatchLoad.firstColumn,
                                                 kBatchLoad.endColumn, kBatchLoad.rowLimit, prompter);
    // rowsRead counts lines stored (u1 and u2), not rows stepped over.
    EXPECT_EQ(load.rowsRead, 2u);
    // Four rows: the kept row 0, the two lines read, and the trailing empty row.
    ASSERT_EQ(batch.size(), 4u);
    EXPECT_EQ(batch[0].vars[0], "busy");
    EXPECT_TRUE(batch[0].migrated);
    EXPECT_EQ(batch[1].vars, (std::array<std::string, 8>{"u1", "p1", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(batch[2].vars[0], "u2");
    EXPECT_EQ(batch[3], BatchRow{});
}

// Spreadsheets write a cell holding a line break between quotes: its row is
// one job, and the row after it is the next.
TEST(LoadDelimitedFile, AQuotedLineBreakStaysInItsCell) {
    std::vector<BatchRow> batch;
    ScriptedPrompter prompter;
    // The first record runs over two physical lines inside quotes; the second holds a doubled
    // quote that becomes one.
    std::istringstream in("gina,\"line1\nline2\",z\nhal,\"a \"\"b\"\"\",y\n");
    BatchRowsGrid grid(batch);
    const DelimitedLoad load =
        LoadDelimitedFile(in, grid, kBatchLoad.firstColumn, kBatchLoad.endColumn, kBatchLoad.rowLimit, prompter);
    EXPECT_EQ(load.rowsRead, 2u);
    // Two records give two rows plus the trailing empty row, not three rows for three physical
    // lines.
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch[0].vars, (std::array<std::string, 8>{"gina", "line1\nline2", "z"}));
    EXPECT_EQ(batch[1].vars, (std::array<std::string, 8>{"hal", "a \"b\"", "y"}));
    EXPECT_EQ(batch[2], BatchRow{});
}

// A file whose layout is not the one expected stops the load at its row, and
// the window's loader says which line and what a line must hold; the rows
// before it stay.
TEST(LoadDelimitedPath, ALayoutNotExpectedIsTold) {
    const std::string path = ::testing::TempDir() + "delimited-layout.csv";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> loaded;  // $VAR1 of the rows loaded
        std::string warning;
    };
    // The warning is built from the path, the line number, and the sentence in tabsHold that says
    // what a line must hold.
    const std::string tabs = "The batch data file " + path + " holds a TAB in its line ";
    const std::string tabsHold = ": a line holds one job's values of $VAR1 to $VAR8, separated by ';' or ',' (as the "
                                 "Lists window's export writes them).";
    const Case cases[] = {
        {"TAB-separated", "ann\tpw1\nbob\tpw2\n", {}, tabs + "1" + tabsHold + " Nothing was loaded."},
        {"a TAB in a later line", "ann;pw1\n\"multi\nline\";x\nbob\tpw2\n", {"ann", "multi\nline"},
         tabs + "4" + tabsHold + " The rows before that line were loaded, the rest not."},
        {"an unclosed quote", "ann,pw\n\"bob,pw\ncy,pw\n", {"ann"},
         "The batch data file " + path + " opens a double quote in its line 2 that is never closed: a value "
         "between double quotes ends with a double quote, and a double quote inside it is doubled. The rows "
         "before that line were loaded, the rest not."},
    };
    for (const Case& c : cases) {
        // Written in binary so the test's bytes, line ends included, reach the file unchanged.
        std::ofstream(path, std::ios::binary) << c.text;
        std::vector<BatchRow> batch;
        BatchRowsGrid grid(batch);
        ScriptedPrompter prompter;
        prompter.Expect(Kind::kWarn, c.warning);
        // A layout problem still returns true; the problem is told through the warning checked by
        // the prompter.
        ASSERT_TRUE(LoadDelimitedPath(path, grid, kBatchLoad, prompter)) << c.name;
        std::vector<std::string> loaded;
        for (const BatchRow& row : batch)
            if (!row.vars[0].empty()) loaded.push_back(row.vars[0]);
        EXPECT_EQ(loaded, c.loaded) << c.name;
        // Whatever stops the load, no TAB may end up in any stored value.
        for (const BatchRow& row : batch)
            for (const std::string& value : row.vars) EXPECT_EQ(value.find('\t'), std::string::npos) << c.name;
    }
    std::remove(path.c_str());
}

TEST(LoadDelimitedPath, OpensTheFileOrSaysItCannot) {
    const std::string path = ::testing::TempDir() + "delimited-path.csv";
    std::ofstream(path, std::ios::binary) << "old;new\n";
    std::vector<PairRow> map;
    PairRowsGrid grid(map);
    ScriptedPrompter quiet;
    // A prompter with no expectations: a clean file must load without a warning.
    ASSERT_TRUE(LoadDelimitedPath(path, grid, kTranslationLoad, quiet));
    EXPECT_EQ(Filled(map), (std::vector<PairRow>{{"old", "new"}}));
    std::remove(path.c_str());

    // The file has just been removed, so opening fails: false and kOpenFileFailed, with the map
    // left as the first load made it.
    ScriptedPrompter prompter;
    prompter.Expect(Kind::kWarn, std::string(kOpenFileFailed));
    EXPECT_FALSE(LoadDelimitedPath(path, grid, kTranslationLoad, prompter));
    EXPECT_EQ(Filled(map), (std::vector<PairRow>{{"old", "new"}}));
}

TEST(FindUnquoted, SkipsQuotedStretches) {
    EXPECT_EQ(FindUnquoted("a,b", ','), 1u);
    // The quoted stretch covers indexes 0 to 4, so the first unquoted comma is at 5.
    EXPECT_EQ(FindUnquoted("\"a,b\",c", ','), 5u);
    // An unclosed quote hides the rest of the text, so no delimiter is found.
    EXPECT_EQ(FindUnquoted("\"a,b", ','), std::string_view::npos);
    EXPECT_EQ(FindUnquoted("", ','), std::string_view::npos);
}

TEST(ReadTextLine, ReadsLinesWholeWithoutTheirEnds) {
    // "b\r\r\n" gives the single line "b", not "b" and an empty line; the last line "c" has no end
    // and is still returned.
    std::istringstream in(std::string(5000, 'a') + "\r\n\nb\r\r\nc");
    std::string line;
    std::vector<std::string> lines;
    while (ReadTextLine(in, line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(5000, 'a'), "", "b", "c"}));
}

}  // namespace
