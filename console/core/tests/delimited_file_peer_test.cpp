// Files written by Python's csv module (quoting, ';' and ',', byte-order
// mark, CR LF, Windows-1252, a cell holding a line break) load into the batch grid as the rows Python
// wrote; the console's own exports load back cell for cell.
#include "delimited_grids.h"
#include "list_export.h"
#include "run_program.h"
#include "scripted_prompter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// argv: file, delimiter, quoting, encoding, line end. Writes the rows with
// csv.writer and prints each row's cells as UTF-8 hex, one row a line.
// The first row decides the delimiter, so it holds plain cells.
constexpr const char* kCsvWriter = R"(
import csv, sys
path, delimiter, quoting, encoding, end = sys.argv[1:6]
rows = [
    ['ann', 'pw one', '/srv/a', 'x'],
    ['semi;colon', 'say "hi"', 'a,b', 'Zo\u00eb'],
    ['caf\u00e9', 'two\nlines', '', 'last'],
    ['"quoted"', 'trailing ', 'x' * 3000, '\u20ac'],
    ['only'],
]
with open(path, 'w', newline='', encoding=encoding) as f:
    w = csv.writer(f, delimiter=delimiter, quoting=getattr(csv, quoting),
                   lineterminator=end.encode().decode('unicode_escape'))
    w.writerows(rows)
for row in rows:
    print(' '.join(c.encode('utf-8').hex() or '-' for c in row))
)";

// Turns each space-separated token into bytes, two hex digits per byte, with "-" for an empty
// cell. For example "616e6e" gives "ann".
std::vector<std::string> HexCells(const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    std::string hex;
    while (in >> hex) {
        std::string cell;
        for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
            cell += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        cells.push_back(cell);
    }
    return cells;
}

class DelimitedPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // The Python writer is run from /usr/bin/python3, so without it the test fails instead of
        // passing with nothing checked.
        if (!fs::exists("/usr/bin/python3")) FAIL() << "python3 is not installed";
        dir_ = fs::temp_directory_path() / ("delimited-peer-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Opens the file in binary mode, so a byte-order mark and CR LF reach the loader untouched.
    // The load uses the batch grid's columns and row limit with a scripted prompter.
    std::vector<BatchRow> Load(const std::string& path) {
        std::vector<BatchRow> batch;
        ScriptedPrompter prompter;
        std::ifstream in(path, std::ios::binary);
        BatchRowsGrid grid(batch);
        LoadDelimitedFile(in, grid, kBatchLoad.firstColumn, kBatchLoad.endColumn, kBatchLoad.rowLimit,
                          prompter);
        return batch;
    }

    fs::path dir_;
};

struct Dialect {
    const char* delimiter;
    const char* quoting;
    const char* encoding;
    const char* end;
};

// Each dialect rewrites rows.csv. Every one of the kBatchVariables cells in a row must match, and
// a cell Python did not write must be empty. The five written rows load as six, the last one
// extra, and the 3000-character cell loads whole.
TEST_F(DelimitedPeer, CsvModuleFilesLoadAsTheirRows) {
    const Dialect dialects[] = {
        {";", "QUOTE_MINIMAL", "utf-8", "\\r\\n"},
        {",", "QUOTE_MINIMAL", "utf-8-sig", "\\n"},
        {";", "QUOTE_ALL", "utf-8-sig", "\\r\\n"},
        {",", "QUOTE_ALL", "cp1252", "\\r\\n"},
        {";", "QUOTE_NONNUMERIC", "cp1252", "\\n"},
    };
    for (const Dialect& d : dialects) {
        const std::string label = std::string(d.delimiter) + " " + d.quoting + " " + d.encoding;
        const std::string path = (dir_ / "rows.csv").string();
        const ProgramRun run = RunProgram("/usr/bin/python3",
                                          {"-c", kCsvWriter, path, d.delimiter, d.quoting, d.encoding, d.end},
                                          (dir_ / "out.txt").string());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::vector<BatchRow> batch = Load(path);
        std::istringstream expected(run.output);
        std::string line;
        size_t row = 0;
        for (; std::getline(expected, line); ++row) {
            ASSERT_LT(row, batch.size()) << label;
            const std::vector<std::string> cells = HexCells(line);
            for (size_t i = 0; i < kBatchVariables; ++i)
                EXPECT_EQ(batch[row].vars[i], i < cells.size() ? cells[i] : "")
                    << label << " row " << row + 1 << " $Var" << i + 1;
        }
        EXPECT_EQ(row, 5u) << label;
        EXPECT_EQ(batch.size(), row + 1) << label;
    }
}

TEST_F(DelimitedPeer, ExportsLoadBackCellForCell) {
    Configuration c;
    // The rows hold the delimiters, quotes, trailing blanks and UTF-8 text that the exporter has
    // to quote. The extra row that loading adds is popped before the rows are compared.
    const std::vector<std::array<std::string, kBatchVariables>> values = {
        {"ann", "pw", "", "", "", "", "", "eight"},
        {"semi;colon", "say \"hi\"", "a,b", "Zo\xC3\xAB", "\"", ";", ",", "x y "},
        {"", "", "third only"},
    };
    for (const auto& v : values) c.batch.push_back(BatchRow{v, false});
    // The folder map pairs contain ';', ',' and quotes as well, so the pair grid is checked
    // against the same quoting.
    c.folderMap = {{"Inbox/Old", "Archive;2019"}, {"a,b", "\"c\""}};

    const std::string batchPath = (dir_ / "batch.csv").string();
    ASSERT_EQ(WriteExport(batchPath, ExportLines(c, ExportedList::kBatch)), "");
    std::vector<BatchRow> batch = Load(batchPath);
    batch.pop_back();
    EXPECT_EQ(batch, c.batch);

    const std::string mapPath = (dir_ / "map.csv").string();
    ASSERT_EQ(WriteExport(mapPath, ExportLines(c, ExportedList::kFolderMap)), "");
    std::vector<PairRow> map;
    ScriptedPrompter prompter;
    std::ifstream in(mapPath, std::ios::binary);
    PairRowsGrid grid(map);
    LoadDelimitedFile(in, grid, kFolderMapLoad.firstColumn, kFolderMapLoad.endColumn,
                      kFolderMapLoad.rowLimit, prompter);
    map.pop_back();
    EXPECT_EQ(map, c.folderMap);
}

}  // namespace
