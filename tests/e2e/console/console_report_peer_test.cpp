// The migration reports of command-line runs, checked by tools that know
// SpreadsheetML on their own: xmllint for well-formedness and the row count,
// LibreOffice (where installed) for the cells a spreadsheet program sees.
#include "console_run_fixture.h"

#include <vector>

namespace {

std::string FindTool(const char* name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/opt/libreoffice/program/"})
        if (access((std::string(dir) + name).c_str(), X_OK) == 0) return std::string(dir) + name;
    return {};
}

class ConsoleReportPeerTest : public ConsoleRunTest {
protected:
    // A batch run of three jobs, then a single migration, both reported.
    std::vector<fs::path> RunAndCollectReports() {
        Velmain({"/CMDL", "/F", WriteConfiguration(3), "/CONCURRENT", "3", "/MAXSTALL", "2",
                 "/XMLSKIPPED"});
        Velmain({"/CMDL", "/F", WriteConfiguration(0)});
        std::vector<fs::path> reports;
        for (const auto& entry : fs::directory_iterator(root_ / "Velmora" / "batch"))
            if (entry.path().extension() == ".xml") reports.push_back(entry.path());
        std::sort(reports.begin(), reports.end());
        return reports;
    }
    std::string XPath(const std::string& xmllint, const fs::path& report, const std::string& expr) {
        return RunProgram(xmllint, {"--xpath", expr, report.string()}, (root_ / "xpath.txt").string())
            .output;
    }
};

TEST_F(ConsoleReportPeerTest, XmllintFindsEveryReportWellFormedWithItsRowCount) {
    const std::string xmllint = FindTool("xmllint");
    if (xmllint.empty()) FAIL() << "xmllint is not installed (Debian package libxml2-utils)";
    const std::vector<fs::path> reports = RunAndCollectReports();
    ASSERT_EQ(reports.size(), 2u);
    for (const fs::path& report : reports) {
        const ProgramRun check = RunProgram(xmllint, {"--noout", report.string()}, (root_ / "lint.txt").string());
        EXPECT_EQ(check.exitCode, 0) << report << ": " << check.output;
        const int expanded = std::stoi(
            XPath(xmllint, report, "string(//*[local-name()='Table']/@*[local-name()='ExpandedRowCount'])"));
        const int rows = std::stoi(XPath(xmllint, report, "count(//*[local-name()='Row'])"));
        const int lastIndex = std::stoi(
            XPath(xmllint, report, "string(//*[local-name()='Row'][last()]/@*[local-name()='Index'])"));
        // Rows before the totals run on from row 1; one empty row, then totals.
        EXPECT_EQ(lastIndex, expanded) << report;
        EXPECT_EQ(lastIndex, rows + 1) << report;
    }
    const std::string batch = ReadAll(reports[0]);
    EXPECT_NE(batch.find("ss:ExpandedColumnCount=\"16\""), std::string::npos);
    EXPECT_NE(batch.find("user &lt;1&gt; &amp; co"), std::string::npos) << batch;
    EXPECT_NE(ReadAll(reports[1]).find("single"), std::string::npos);
}

TEST_F(ConsoleReportPeerTest, LibreOfficeReadsTheCells) {
    const std::string soffice = FindTool("soffice");
    if (soffice.empty())
        FAIL() << "LibreOffice (soffice, Debian package libreoffice-calc-nogui) is not "
                        "installed: report cells not checked";
    const std::vector<fs::path> reports = RunAndCollectReports();
    ASSERT_EQ(reports.size(), 2u);
    // The batch run's report, then the single migration's.
    const std::vector<std::vector<std::string>> cells = {
        {"User ID", "From Database/User", "user <1> & co", "user <2> & co", "Failed", "Totals:",
         "Inbox"},
        {"User ID", "single", "Totals:"},
    };
    const fs::path out = root_ / "csv";
    // A profile of its own, so that runs side by side do not share one.
    const std::string profile = "-env:UserInstallation=file://" + (root_ / "lo-profile").string();
    std::vector<std::string> args = {profile, "--headless", "--convert-to", "csv", "--outdir",
                                     out.string()};
    for (const fs::path& report : reports) args.push_back(report.string());
    const ProgramRun convert = RunProgram(soffice, args, (root_ / "soffice.txt").string());
    ASSERT_EQ(convert.exitCode, 0) << convert.output;
    for (size_t i = 0; i < reports.size(); ++i) {
        const std::string csv = ReadAll(out / (reports[i].stem().string() + ".csv"));
        for (const std::string& cell : cells[i])
            EXPECT_NE(csv.find(cell), std::string::npos) << cell << " in " << reports[i] << ":\n" << csv;
    }
}

}  // namespace
