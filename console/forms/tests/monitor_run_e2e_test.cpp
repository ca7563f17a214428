// Runs started from the main window through the real job process and the
// test system's module, the monitor and its end windows answered as a user
// answers them: a batch of three rows (one migrated, one refused at logon,
// one stalled) to its end, and a run stopped with Yes.
#include "batch_configuration.h"
#include "completion_report_window.h"
#include "lists_window.h"
#include "main_window_fixture.h"
#include "monitor_window.h"
#include "run_program.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>

#include <regex>

namespace main_window_test {
namespace {

// The first question a start asks, listing the conversions the batch configuration leaves
// unconfigured or disabled. The test answers it Yes.
const char* kNotConfigured =
    "The following conversions have not been configured or enabled:\n\nAddress Book, Calendar, "
    "Task\n\nContinue with migration?";

// Runs `step` on the event loop, however deeply nested in modal windows, as
// soon as `ready` holds; gives up with a failure after 60 seconds.
void When(std::function<bool()> ready, std::function<void()> step) {
    // The timer is polled every 50 ms, and any running event loop, modal ones included, delivers
    // its timeouts. 1200 polls make the 60 seconds. The timer deletes itself after firing, and
    // step still runs after a timeout, once the failure has been recorded.
    auto* poll = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, ready, step] {
        if (!ready() && ++*waited < 1200) return;
        poll->stop();
        poll->deleteLater();
        if (*waited >= 1200) ADD_FAILURE() << "the window never came";
        step();
    });
    poll->start(50);
}

// Looks for xmllint only at these two paths and returns an empty string when neither is
// executable; the report check then records a failure.
std::string FindXmllint() {
    for (const char* path : {"/usr/bin/xmllint", "/usr/local/bin/xmllint"})
        if (access(path, X_OK) == 0) return path;
    return {};
}

class MonitorRunTest : public MainWindowTest {
protected:
    MonitorWindow& monitor() { return window().monitor(); }
    QString Status(int row) { return monitor().model().index(row, kColStatus).data().toString(); }
    QColor Colour(int row) { return monitor().model().index(row, 0).data(Qt::BackgroundRole).value<QColor>(); }
    std::string MasterLog() { return ReadAll(root_ / "Velmora" / "vlmaster.log"); }
    // Each job works in VLProc<n> under a directory named for the effective user id.
    fs::path JobDirectory(int n) {
        return root_ / ("velmora-" + std::to_string(geteuid())) / ("VLProc" + std::to_string(n));
    }
    // Lists the .xml reports in the batch directory. The error_code overload makes a missing
    // directory give an empty list rather than throw.
    std::vector<fs::path> Reports() {
        std::vector<fs::path> reports;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(root_ / "Velmora" / "batch", ec))
            if (entry.path().extension() == ".xml") reports.push_back(entry.path());
        return reports;
    }
    // Opens the three-row batch and answers the start's two questions Yes.
    void StartBatchOfThree(const std::string& maxStall) {
        // /CONCURRENT 3 lets all three rows run at once. maxStall decides whether the silent row
        // fails as stalled ("2") or keeps running ("300").
        Start({"/F", console_e2e::WriteBatchConfiguration(root_, 3, kProgramDir), "/MAXSTALL", maxStall,
               "/CONCURRENT", "3", "/INST", std::to_string(getpid())});
        // The answers are queued in the order the start asks: first the unconfigured conversions,
        // then the confirmation for 3 users.
        prompter_.Expect(Kind::kConfirm, kNotConfigured, "yes");
        prompter_.Expect(Kind::kConfirm, "This will perform a batch migration of 3 users.  Continue?", "yes");
    }
};

TEST_F(MonitorRunTest, BatchOfThreeRunsToItsReports) {
    StartBatchOfThree("2");
    // The spy records dataChanged on the lists window's batch grid, which is how the test sees
    // that the migrated mark reached that grid.
    QSignalSpy marks(window().lists().batchGrid().model(), &QAbstractItemModel::dataChanged);

    bool completionSeen = false, monitorClosed = false;
    // The steps nest because each window opens from inside the one before. After the report's OK,
    // the monitor is ready once the override cursor set while writing the migration report is
    // gone.
    When([this] { return monitor().completionReport().isVisible(); },
         [&] {
             CompletionReportWindow& report = monitor().completionReport();
             completionSeen = true;
             EXPECT_TRUE(report.summaryLabel().text().startsWith("1 of 3 jobs migrated in "))
                 << report.summaryLabel().text().toStdString();
             // Refused logons and stalls are failures, not reported errors.
             EXPECT_FALSE(report.warningLine(0).isVisible());
             EXPECT_EQ(report.findChild<QLabel*>("Label9")->text(), "2");
             report.okButton().click();
             // The monitor, once the migration report is written.
             When([] { return QApplication::overrideCursor() == nullptr; },
                  [&] {
                      EXPECT_EQ(monitor().button().text(), "&OK");
                      monitorClosed = true;
                      monitor().button().click();
                  });
         });
    // Button2 starts the run, and the click returns only after the nested windows are closed, so
    // both flags can be checked straight away.
    Find<QPushButton>("Button2").click();
    ASSERT_TRUE(completionSeen);
    ASSERT_TRUE(monitorClosed);
    EXPECT_TRUE(prompter_.Done());

    ASSERT_EQ(monitor().model().rowCount(), 3);
    int completed = 0, failed = 0;
    for (int row = 0; row < 3; ++row) {
        if (Status(row) == "Completed") {
            ++completed;
            EXPECT_EQ(Colour(row), QColor(192, 220, 192));
        } else {
            EXPECT_EQ(Status(row), "Failed");
            EXPECT_EQ(Colour(row), QColor(255, 192, 203));
            ++failed;
        }
    }
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(failed, 2);
    const std::string log = MasterLog();
    // The refused logon and the stall are each recorded as an error in the master log, even though
    // the completion report shows no warning.
    EXPECT_TRUE(std::regex_search(log, std::regex("VL Error: Unable to logon to the source system"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("VL Error: Process [0-9]+ has been stalled"))) << log;

    // Row 1 is marked, and the lists window's grid heard of it.
    const std::vector<BatchRow>& batch = console().configuration.batch;
    EXPECT_TRUE(batch[0].migrated);
    EXPECT_FALSE(batch[1].migrated);
    EXPECT_FALSE(batch[2].migrated);
    EXPECT_EQ(window().lists().batchGrid().model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_GT(marks.count(), 0);
    // The job's batch.vld copy is gone from its directory once the run ends.
    EXPECT_FALSE(fs::exists(JobDirectory(1) / "batch.vld"));

    const std::vector<fs::path> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    if (const std::string xmllint = FindXmllint(); !xmllint.empty()) {
        const std::string out = (root_ / "xmllint.txt").string();
        const ProgramRun lint = RunProgram(xmllint, {"--noout", reports[0].string()}, out);
        EXPECT_EQ(lint.exitCode, 0) << lint.output;
        const auto xpath = [&](const std::string& expr) {
            return std::stoi(RunProgram(xmllint, {"--xpath", expr, reports[0].string()}, out).output);
        };
        // The table's ExpandedRowCount must equal the last row's Index. Rows are numbered from 1
        // with one empty row skipped before the totals, so with 5 Row elements the last Index is
        // 6.
        const int expanded = xpath("string(//*[local-name()='Table']/@*[local-name()='ExpandedRowCount'])");
        const int last = xpath("string(//*[local-name()='Row'][last()]/@*[local-name()='Index'])");
        EXPECT_EQ(last, expanded);
        // Rows before the totals run on from row 1; one empty row, then totals.
        EXPECT_EQ(xpath("count(//*[local-name()='Row'])") + 1, last);
    } else {
        ADD_FAILURE() << "xmllint is not installed (Debian package libxml2-utils)";
    }

    // The marks changed the configuration: leaving asks the longer question.
    prompter_.Expect(Kind::kAskToSave,
                     "Do you want to save your configuration information?\n\nPlease note that migration "
                     "status flags for your users\nhave been modified during this session.",
                     "no");
    window().close();
    EXPECT_TRUE(prompter_.Done());
}

TEST_F(MonitorRunTest, StopWithYesEndsTheJobsAndWritesNoReport) {
    // Three rows, the third silent; only the third stays running.
    StartBatchOfThree("300");
    bool stopped = false;
    When([this] {
             return monitor().model().rowCount() == 3 && Status(2) == "Running" && Status(0) != "Running" &&
                    Status(1) != "Running";
         },
         [&] {
             prompter_.Expect(Kind::kConfirm, kStillRunningQuestion, "yes");
             EXPECT_EQ(monitor().button().text(), "Stop Migration");
             stopped = true;
             monitor().button().click();
         });
    Find<QPushButton>("Button2").click();
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(monitor().isVisible());
    EXPECT_FALSE(monitor().completionReport().isVisible());
    EXPECT_TRUE(prompter_.Done());

    std::smatch terminated;
    const std::string log = MasterLog();
    // The pid of the stopped job is taken from the log. A missing /proc entry shows the process
    // has really ended.
    ASSERT_TRUE(std::regex_search(log, terminated, std::regex("Terminated process ([0-9]+)"))) << log;
    EXPECT_FALSE(fs::exists("/proc/" + terminated[1].str())) << "the stopped job still runs";
    // A stopped run writes no report and leaves no batch.vld in any of the three job directories.
    // Row 0 still carries its migrated mark.
    EXPECT_TRUE(Reports().empty());
    for (int n = 1; n <= 3; ++n) EXPECT_FALSE(fs::exists(JobDirectory(n) / "batch.vld")) << n;
    EXPECT_TRUE(console().configuration.batch[0].migrated);
    EXPECT_FALSE(console().configuration.batch[2].migrated);

    // The mark on row 0 changed the configuration, so closing the main window asks the longer save
    // question, which is answered No.
    prompter_.Expect(Kind::kAskToSave,
                     "Do you want to save your configuration information?\n\nPlease note that migration "
                     "status flags for your users\nhave been modified during this session.",
                     "no");
    window().close();
}

}  // namespace
}  // namespace main_window_test
