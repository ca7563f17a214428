// xmllint reads each batch setup report: well-formed, and as many Row
// elements as ss:ExpandedRowCount says, also when the test wrote no section.
#include "batch_setup_report.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so line endings reach the checks exactly as written.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(BatchSetupReportPeer, RowCountMatchesTheRowsWritten) {
    // Fails instead of skipping, so the peer check cannot pass silently on a machine without
    // xmllint.
    if (!fs::exists("/usr/bin/xmllint")) FAIL() << "xmllint (libxml2-utils) is not installed";
    // The process id in the name keeps test runs that happen at the same time out of each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("batch-report-" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Case {
        int sections;
        int rowsPerSection;
        // Expected both in ss:ExpandedRowCount and as the count of Row elements. For the first
        // case, 27 is the 20 rows written plus 7 rows the report adds itself.
        int expandedRows;
    };
    // Two sections of ten rows; a test cancelled or without a system that
    // wrote nothing but the title row.
    for (const Case c : {Case{2, 10, 27}, Case{0, 0, 1}}) {
        // Both cases use the same path, so Open must replace the report of the case before.
        const std::string path = (dir / "Batch Migration Setup Report.xml").string();
        BatchSetupReport report;
        ASSERT_TRUE(report.Open(path));
        for (int s = 0; s < c.sections; ++s) {
            report.Section(kBatchTestSectionTitles[static_cast<size_t>(s)]);
            // The path's "&" and the user's "<>" check the escaping asserted further down.
            for (int r = 0; r < c.rowsPerSection; ++r) report.Row(r % 2 == 0, "C:\\mail\\a&b.pst", "<user>");
        }
        ASSERT_EQ(report.Finish(), "");
        // No ".part" file may stay beside the finished report.
        EXPECT_FALSE(fs::exists(path + ".part"));
        const std::string text = ReadAll(path);
        EXPECT_NE(text.find("ss:ExpandedRowCount=\"" + std::to_string(c.expandedRows) + "\""), std::string::npos);
        // The pattern matches "<Row" followed by a space or ">", so it counts Row tags with or
        // without attributes.
        const std::regex row("<Row[ >]");
        const std::ptrdiff_t rows =
            std::distance(std::sregex_iterator(text.begin(), text.end(), row), std::sregex_iterator());
        EXPECT_EQ(rows, c.expandedRows);
        // Running "xmllint --noout" exits with 0 only for well-formed XML; its output is printed
        // when it fails.
        const ProgramRun lint = RunProgram("/usr/bin/xmllint", {"--noout", path}, (dir / "lint.txt").string());
        EXPECT_EQ(lint.exitCode, 0) << lint.output;
        if (c.sections) {
            EXPECT_NE(text.find("<Data ss:Type=\"String\">C:\\mail\\a&amp;b.pst</Data>"), std::string::npos);
            EXPECT_NE(text.find("&lt;user&gt;"), std::string::npos);
            EXPECT_NE(text.find("<Row><Cell><Data ss:Type=\"String\">Email Source</Data></Cell></Row>"),
                      std::string::npos);
        }
    }
    fs::remove_all(dir);
}

TEST(BatchSetupReportPeer, AReportThatCannotBeStartedSaysSo) {
    BatchSetupReport report;
    // Open returns false when the directory does not exist.
    EXPECT_FALSE(report.Open("/nonexistent-dir/Batch Migration Setup Report.xml"));
}

}  // namespace
