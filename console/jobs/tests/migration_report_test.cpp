/*
 * Tests WriteMigrationReport, which builds one spreadsheet XML report from the jobs' result files
 * (job<row>.dat in the job directories) and the monitor grid. The fixture creates a per-process
 * root with a report directory, a temp directory holding job directories 1 and 2, and a grid with
 * job rows 1 and 2. Write expects a return of 1 and collects what the report tells through its
 * callback. Failures return 0 and log an error, and TearDown removes the whole root.
 */
#include "migration_report.h"
#include "file_size_limit.h"

#include "job_directories.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Reads a whole file as text; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class MigrationReportTest : public testing::Test {
protected:
    void SetUp() override {
        // The pid in the root name keeps parallel test runs apart.
        root_ = (fs::temp_directory_path() / ("velmora-report-" + std::to_string(getpid()))).string() + "/";
        settings_.reportDirectory = root_ + "logs/";
        settings_.tempDirectory = root_ + "tmp/";
        fs::create_directories(settings_.reportDirectory);
        for (int d = 1; d <= 2; ++d) fs::create_directories(JobDirectory(settings_.tempDirectory, d));
        grid_.Reset();
        grid_.rows.emplace_back();
        SetGridRow(1, "Completed", "ann from grid");
        SetGridRow(2, "Failed", "cy from grid");
    }
    void TearDown() override { fs::remove_all(root_); }
    void SetGridRow(int row, const char* status, const char* database) {
        grid_.rows[row].cells[kColStatus] = status;
        grid_.rows[row].cells[kColDatabaseUser] = database;
    }
    // Writes the result file of batch row `row` into job directory number `directory`.
    void WriteResult(int directory, int row, const std::string& text) {
        std::ofstream(JobDirectory(settings_.tempDirectory, directory) + "job" + std::to_string(row) + ".dat")
            << text;
    }
    // Writes a report for `jobs` jobs, with the given skipped batch rows, and returns the path it
    // wrote. The first callback does nothing, and each text the report tells is kept in `told_`.
    std::string Write(int jobs, std::vector<int> skipped) {
        std::string path;
        EXPECT_EQ(WriteMigrationReport(jobs, grid_, skipped, settings_, log_, [] {},
                                       [&](const std::string& t) { told_.push_back(t); }, &path),
                  1);
        return path;
    }

    std::string root_;
    MigrationReportSettings settings_;
    MonitorGrid grid_;
    CollectedMasterLog log_;
    std::vector<std::string> told_;
};

// A result file whose texts hold XML special characters and whose folder lines carry counts after
// "{{", used to check escaping, time cutting, folder rows and totals.
const char kResult[] =
    "10/02/2026 14:05:09\nFromdb:Smith & Sons <HQ>\nTodb:O'Brien\n"
    "Folder: Mail/Inbox^Sub{{120,4,2\nFolder: Sent{{1,0\n"
    "Object 0: 10\nObject 1: 2\nObject 2: 3\nObject 3: 4\nE\nW\nAtts: 5\nSkipped: 6\nFolders: 7\n"
    "10/02/2026 14:06:40\nRuntime: 91\nDatarate: 12.3456\nFlags: 2\nData KB: 99\n";

// Row 1's file sits in directory 2 and row 3's file is empty, so row 3 falls back to the grid. Row
// 2 is skipped, and skippedColumn adds a sixteenth column. The temporary part file must be gone
// afterwards.
TEST_F(MigrationReportTest, RowsFoldersTotalsAndRowCount) {
    WriteResult(2, 1, kResult);
    WriteResult(1, 3, "");  // empty: as if missing
    settings_.skippedColumn = true;
    const std::string path = Write(3, {2});
    EXPECT_EQ(path, settings_.reportDirectory + "Migration Report 1.xml");
    const std::string xml = ReadAll(path);
    EXPECT_FALSE(fs::exists(settings_.reportDirectory + "xmlpart1.tmp"));

    EXPECT_NE(xml.find("ss:ExpandedColumnCount=\"16\""), std::string::npos);
    EXPECT_NE(xml.find("<Data ss:Type=\"String\">Skipped Entries</Data>"), std::string::npos);
    // Job row of batch row 1: escaped texts, cut times, minutes, two decimals.
    EXPECT_NE(xml.find("<Row><Cell><Data ss:Type=\"Number\">1</Data></Cell>"
                       "<Cell><Data ss:Type=\"String\">Warnings</Data></Cell>"
                       "<Cell><Data ss:Type=\"String\">Smith &amp; Sons &lt;HQ&gt;</Data></Cell>"
                       "<Cell><Data ss:Type=\"String\">O&apos;Brien</Data></Cell>"
                       "<Cell><Data ss:Type=\"String\">10/02/2026 14:05</Data></Cell>"
                       "<Cell><Data ss:Type=\"String\">10/02/2026 14:06</Data></Cell>"
                       "<Cell><Data ss:Type=\"String\">2</Data></Cell>"
                       "<Cell><Data ss:Type=\"Number\">7</Data></Cell>"),
              std::string::npos)
        << xml;
    // 12.3456 appears as 12.34, cut after two decimals rather than rounded.
    EXPECT_NE(xml.find("<Cell><Data ss:Type=\"Number\">12.34</Data></Cell>"
                       "<Cell><Data ss:Type=\"Number\">99</Data></Cell>"
                       "<Cell><Data ss:Type=\"Number\">6</Data></Cell></Row>"),
              std::string::npos);
    // Folder rows start at column 2. A "/" in a folder name is doubled and "^" becomes "/", so
    // "Mail/Inbox^Sub" reads "Mail//Inbox/Sub".
    EXPECT_NE(xml.find("<Cell ss:Index=\"2\"><Data ss:Type=\"String\">Mail//Inbox/Sub</Data></Cell>"
                       "<Cell><Data ss:Type=\"Number\">120</Data></Cell>"),
              std::string::npos);
    // Batch row 3 takes the second monitor row; row 2 was skipped.
    EXPECT_NE(xml.find("<Data ss:Type=\"Number\">3</Data></Cell><Cell><Data ss:Type=\"String\">Failed"
                       "</Data></Cell><Cell><Data ss:Type=\"String\">cy from grid</Data>"),
              std::string::npos);
    // The skipped batch row 2 gets no job row.
    EXPECT_EQ(xml.find("<Data ss:Type=\"Number\">2</Data></Cell><Cell><Data ss:Type=\"String\">"),
              std::string::npos);
    // Title, two job rows, a folder section of 3 + 2 + 1 rows, a gap, totals.
    EXPECT_NE(xml.find("ss:ExpandedRowCount=\"11\""), std::string::npos);
    // The totals row sits at the last row, and its sums start at column 8.
    EXPECT_NE(xml.find("<Row ss:Index=\"11\"><Cell><Data ss:Type=\"String\">Totals:</Data></Cell>"
                       "<Cell ss:Index=\"8\"><Data ss:Type=\"Number\">7</Data></Cell>"),
              std::string::npos);
    EXPECT_NE(xml.find("<Cell ss:Index=\"16\"><Data ss:Type=\"Number\">6</Data></Cell></Row>"),
              std::string::npos);
    // The title row is frozen as a horizontal split.
    EXPECT_NE(xml.find("<SplitHorizontal>1</SplitHorizontal>"), std::string::npos);
}

// Batch rows 1, 3 and 4 were the jobs (row 2 was empty): the report has a
// row for each, with that row's result file and the monitor row it got, and
// none for row 2.
TEST_F(MigrationReportTest, RowsFollowTheJobsBatchRows) {
    // With jobRows set, job n takes batch row jobRows[n-1] and grid row n. Row 3's file comes from
    // directory 1 and row 4's from directory 2, and the file of row 2 is never read. Totals add 4
    // and 9 into 13 in column 9.
    grid_.rows.emplace_back();
    SetGridRow(3, "Completed", "eve from grid");
    WriteResult(1, 3, "10/02/2026 14:05:09\nFromdb:dave\nTodb:dave-new\nObject 0: 4\n");
    WriteResult(2, 4, "10/02/2026 14:05:09\nFromdb:eve\nTodb:eve-new\nObject 0: 9\n");
    WriteResult(1, 2, "10/02/2026 14:05:09\nFromdb:never\nTodb:never\nObject 0: 1\n");
    settings_.jobRows = {1, 3, 4};
    const std::string xml = ReadAll(Write(3, {}));
    const auto row = [](int batchRow, const char* status, const char* from) {
        return "<Row><Cell><Data ss:Type=\"Number\">" + std::to_string(batchRow) +
               "</Data></Cell><Cell><Data ss:Type=\"String\">" + status +
               "</Data></Cell><Cell><Data ss:Type=\"String\">" + from + "</Data></Cell>";
    };
    EXPECT_NE(xml.find(row(1, "Completed", "ann from grid")), std::string::npos) << xml;
    EXPECT_NE(xml.find(row(3, "Failed", "dave")), std::string::npos) << xml;
    EXPECT_NE(xml.find(row(4, "Completed", "eve")), std::string::npos) << xml;
    EXPECT_EQ(xml.find("never"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Cell ss:Index=\"8\"><Data ss:Type=\"Number\">0</Data></Cell>"
                       "<Cell><Data ss:Type=\"Number\">13</Data></Cell>"),
              std::string::npos)
        << xml;
}

// Existing reports 1 and 3 make the first free number 2, then 4. Zero jobs write one row for a
// single migration from grid row 1, and without the skipped column there are 15 columns.
TEST_F(MigrationReportTest, FirstFreeNumberAndFifteenColumns) {
    std::ofstream(settings_.reportDirectory + "Migration Report 1.xml") << "x";
    std::ofstream(settings_.reportDirectory + "Migration Report 3.xml") << "x";
    EXPECT_EQ(Write(0, {}), settings_.reportDirectory + "Migration Report 2.xml");
    EXPECT_EQ(Write(0, {}), settings_.reportDirectory + "Migration Report 4.xml");
    const std::string xml = ReadAll(settings_.reportDirectory + "Migration Report 4.xml");
    EXPECT_NE(xml.find("ss:ExpandedColumnCount=\"15\""), std::string::npos);
    EXPECT_EQ(xml.find("Skipped Entries"), std::string::npos);
    // A single migration: row 1, the monitor's status and database, zeros.
    EXPECT_NE(xml.find("<Row><Cell><Data ss:Type=\"Number\">1</Data></Cell><Cell><Data "
                       "ss:Type=\"String\">Completed</Data></Cell><Cell><Data ss:Type=\"String\">ann "
                       "from grid</Data></Cell>"),
              std::string::npos);
    EXPECT_NE(xml.find("ss:ExpandedRowCount=\"4\""), std::string::npos);
}

// With debug on, the job count and ignored rows go to the master log, and the notice about the
// result files is logged and also told.
TEST_F(MigrationReportTest, DebugLinesAndFailures) {
    settings_.debug = true;
    Write(3, {2});
    // The notice names where the result files are kept, in the master log too.
    const std::string notice =
        "The job result files of this run (job<n>.dat, n the batch row, 0 for a single migration) stay in the "
        "job directories " + settings_.tempDirectory + "VLProc1/ to " + settings_.tempDirectory +
        "VLProc40/ until the next run starts: save them from there.";
    EXPECT_EQ(log_.lines, (std::vector<std::string>{"XML debug: NumJobs=3", "XML debug: Ignored Jobs:",
                                                    "XML debug:     2", "XML debug: " + notice}));
    EXPECT_EQ(told_, std::vector<std::string>{notice});

    settings_.debug = false;
    // A report directory that does not exist makes the report fail with 0.
    settings_.reportDirectory = root_ + "missing/";
    EXPECT_EQ(WriteMigrationReport(0, grid_, {}, settings_, log_, [] {}, [](const std::string&) {}), 0);
}

// A full disk under the report: a failure told in the master log, and
// neither the part file nor a cut report left behind.
TEST_F(MigrationReportTest, AReportTheDiskRefusesIsToldAndLeavesNoFile) {
    // Forty result files under a 1024-byte file size limit. The write fails, returns 0, logs an
    // error as the last line and leaves the report directory empty.
    for (int row = 1; row <= 40; ++row) WriteResult(1, row, "Folders=3\nMail=12\nAttachments=4\n");
    const int answer = velmora::testing::UnderFileSizeLimit(1024, [&] {
        return WriteMigrationReport(40, grid_, {}, settings_, log_, [] {}, [](const std::string&) {});
    });

    EXPECT_EQ(answer, 0);
    ASSERT_FALSE(log_.lines.empty());
    EXPECT_EQ(log_.lines.back().rfind("VL Error: Unable to write ", 0), 0u) << log_.lines.back();
    EXPECT_TRUE(fs::is_empty(settings_.reportDirectory));
}

}  // namespace
