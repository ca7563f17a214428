// Python's csv module reads an exported batch grid (delimiter ';') and gives
// back each cell in its column, a value a spreadsheet would run guarded.
#include "list_export.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Prints each row's cells up to the last filled one, joined by '|'.
constexpr const char* kCsvReader = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f, delimiter=';'):
        while row and row[-1] == '':
            row.pop()
        print('|'.join(row))
)";

TEST(ListExportPeer, CsvModuleReadsTheCellsInTheirColumns) {
    if (!fs::exists("/usr/bin/python3")) FAIL() << "python3 is not installed";
    const fs::path dir = fs::temp_directory_path() / ("list-export-peer-" + std::to_string(getpid()));
    fs::create_directories(dir);
    Configuration c;
    const std::vector<std::array<const char*, 4>> rows = {
        {"ann", "pw", "", ""}, {"bob", "", "/srv/b", ""}, {"semi;colon", "say \"hi\"", "a,b", "Zoë"},
        {"=1+1", "-pw;1", "@x", ""}};
    for (const auto& values : rows) {
        BatchRow row;
        for (size_t i = 0; i < values.size(); ++i) row.vars[i] = values[i];
        c.batch.push_back(row);
    }
    const std::string path = (dir / "export.csv").string();
    ASSERT_EQ(WriteExport(path, ExportLines(c, ExportedList::kBatch)), "");
    const ProgramRun run = RunProgram("/usr/bin/python3", {"-c", kCsvReader, path}, (dir / "out.txt").string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "ann|pw\nbob||/srv/b\nsemi;colon|say \"hi\"|a,b|Zoë\n'=1+1|'-pw;1|'@x\n");
    fs::remove_all(dir);
}

}  // namespace
