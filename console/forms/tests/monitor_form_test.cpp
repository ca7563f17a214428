// The monitor window over a job runner with a fake clock and fake processes:
// its tick, the progress records reaching it through a descriptor, the grid
// with its colours and bars, the question on closing during a run, the
// completion report and the wait form at the end, and the last run shown
// view-only.
#include "completion_report_window.h"
#include "fake_job_environment.h"
#include "layout_check.h"
#include "monitor_window.h"
#include "qt_prompter.h"
#include "report_wait_window.h"
#include "scripted_prompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using Kind = ScriptedPrompter::Kind;

// Builds a batch row with the user name in its first variable; passing migrated as true gives a
// row already marked done, which the five-hundred-row test uses so that the run has nothing to
// start.
BatchRow Row(std::string user, bool migrated = false) {
    BatchRow row;
    row.vars[0] = std::move(user);
    row.migrated = migrated;
    return row;
}

// The fixture extends RunnerTest's fake clock, fake processes, batch and settings. It adds a
// datagram socket pair that stands in for the job-to-monitor channel: Send writes into channel[1],
// and the monitor's side, channel[0], is handed over in Monitored and drained by TakeRecords. It
// also keeps counters for ticks, written reports and beeps.
class MonitorForm : public RunnerTest {
protected:
    void SetUp() override {
        RunnerTest::SetUp();
        // SOCK_DGRAM keeps each write as one message, so every recv in TakeRecords gets exactly
        // one whole JobProgress or nothing.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, channel), 0);
        batch = {Row("ann"), Row("bob")};
        // A concurrency of 2 lets both default rows run at once, and each tick starts at most one
        // job, so two ticks start both. The concurrency label is expected to read "2".
        settings.concurrency = 2;
        settings.stallLimit = 30;
        // The beep is replaced by a counter, so a test can check that each end beeps exactly once
        // without making a sound.
        window.completionReport().SetBeep([this] { ++beeps; });
    }
    void TearDown() override {
        close(channel[0]);
        close(channel[1]);
    }
    // A job sends its record: the monitor hears it on the descriptor.
    void Send(int32_t status, uint32_t pid) {
        // The record is written whole; the fake processes hand out pids from 1000, so the first
        // job started is 1000 and the second is 1001.
        const JobProgress record = Record(status, pid);
        ASSERT_EQ(write(channel[1], &record, sizeof record), static_cast<ssize_t>(sizeof record));
    }
    // Bundles the runner, the monitor's descriptor and three callbacks. The tick callback moves
    // the fake clock forward by one and then runs the runner's Tick. The records callback drains
    // the socket. The end callback calls FinishRun with a report writer that counts the report and
    // calls duringReport before betweenJobs, so a check placed there sees the windows shown while
    // the report is being written.
    MonitoredRun Monitored() {
        return {*runner, channel[0],
                [this] {
                    ++clock.now;
                    ++ticks;
                    runner->Tick();
                },
                [this] { TakeRecords(); },
                [this](RunEndView& view) {
                    FinishRun(*runner, true,
                              [this](const std::function<void()>& betweenJobs,
                                     const std::function<void(const std::string&)>&) {
                                  ++reports;
                                  if (duringReport) duringReport();
                                  betweenJobs();
                              },
                              view);
                }};
    }
    void TakeRecords() {
        // MSG_DONTWAIT makes the loop stop as soon as no whole record is waiting, instead of
        // blocking the test. Each record goes to the runner with the pid it carries.
        JobProgress record{};
        while (recv(channel[0], &record, sizeof record, MSG_DONTWAIT) == sizeof record)
            runner->HandleJobProgress(record, record.ProcessId);
    }
    // Once the completion report is shown: `check` looks at it, then OK
    // closes it.
    void WhenCompletionShown(std::function<void(CompletionReportWindow&)> check) {
        // A zero-delay timer runs once the event loop turns again. The completion report is shown
        // from inside Tick, and that Tick returns only after the OK click below, so the caller's
        // flags are set by the time Tick returns.
        QTimer::singleShot(0, &window, [this, check] {
            CompletionReportWindow& report = window.completionReport();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));
            check(report);
            report.okButton().click();
        });
    }
    // Both helpers read the grid model rather than the view: the display text of a cell, and the
    // background colour of column 0, which stands for the whole row.
    QString Cell(int row, int column) {
        return window.model().index(row, column).data().toString();
    }
    QColor Background(int row) {
        return window.model().index(row, 0).data(Qt::BackgroundRole).value<QColor>();
    }

    int channel[2] = {-1, -1};
    int ticks = 0, reports = 0, beeps = 0;
    std::function<void()> duringReport;
    ScriptedPrompter prompter;
    std::vector<int> helpAsked;
    // The help callback only records the topic asked for, so a test can compare it with
    // kMonitorHelpTopic.
    MonitorWindow window{prompter, [this](int topic) { helpAsked.push_back(topic); }};
};

TEST_F(MonitorForm, RunsABatchToItsEndFromTicksAndRecords) {
    ASSERT_EQ(MakeRunner().StartRun(false, false), "");
    window.Begin(Monitored());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Begin starts the one-second timer, and the button offers to stop, because the run is active.
    EXPECT_TRUE(window.timer().isActive());
    EXPECT_EQ(window.timer().interval(), 1000);
    EXPECT_EQ(window.button().text(), "Stop Migration");
    EXPECT_EQ(window.concurrencyLabel().text(), "2");

    // Each tick starts one job: the first starts pid 1000, the second starts pid 1001.
    window.Tick();
    window.Tick();
    ASSERT_EQ(processes.started.size(), 2u);
    EXPECT_TRUE(window.timer().isActive());  // started again after each tick
    ASSERT_EQ(window.model().rowCount(), 2);
    EXPECT_EQ(Cell(0, kColStatus), "Running");
    // Running rows are light blue (176, 226, 255).
    EXPECT_EQ(Background(0), QColor(176, 226, 255));
    // Only the entry-progress column carries a percent value, so it is the only column that draws
    // a bar.
    EXPECT_TRUE(window.model().index(0, kColEntryProgress).data(MonitorGridModel::kPercentRole).isValid());
    EXPECT_FALSE(window.model().index(0, kColEntries).data(MonitorGridModel::kPercentRole).isValid());
    for (int c = 0; c < kMonitorColumns; ++c)  // the folder name has the widest column
        EXPECT_LE(window.grid().columnWidth(c), window.grid().columnWidth(kColFolderName)) << c;
    ExpectSoundLayout(window, "monitor-running", window.size());

    // The records arrive through the descriptor, as the event loop hears them.
    Send(JOB_COMPLETED, 1000);
    processes.End(1000);
    Send(JOB_SOURCE_LOGON_FAILED, 1001);
    processes.End(1001);
    QTest::qWait(50);
    window.Tick();
    EXPECT_EQ(Cell(0, kColStatus), "Completed");
    EXPECT_EQ(Background(0), QColor(192, 220, 192));
    EXPECT_EQ(Cell(1, kColStatus), "Failed");
    EXPECT_EQ(Background(1), QColor(255, 192, 203));
    EXPECT_EQ(window.completedLabel().text(), "1");
    EXPECT_EQ(window.failedLabel().text(), "1");

    // The end: the completion report, short without errors or warnings,
    // then the migration report.
    bool completionShown = false;
    // While the report is shown, no migration report has been written yet, so the completion
    // window comes first. With no warnings, the window loses one button height plus one line
    // height, and the OK button moves up by the same amount.
    WhenCompletionShown([&](CompletionReportWindow& report) {
        completionShown = true;
        EXPECT_EQ(report.summaryLabel().text(), "1 of 2 jobs migrated in 00:00:04");
        EXPECT_EQ(reports, 0);
        EXPECT_FALSE(report.warningLine(0).isVisible());
        const CompletionReportPlacement& full = report.fullPlacement();
        const int saved = CompletionReportWindow::kButtonHeight + CompletionReportWindow::kLineHeight;
        EXPECT_EQ(report.height(), full.height - saved);
        EXPECT_EQ(report.okButton().y(), full.buttonTop - saved);
        ExpectSoundLayout(report, "completion-report-short", report.size());
    });
    // No job is left, so this tick ends the run: the completion report opens and closes inside it,
    // then the migration report is written.
    window.Tick();
    ASSERT_TRUE(runner->Ended());
    EXPECT_TRUE(completionShown);
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(window.timer().isActive());
    EXPECT_EQ(window.button().text(), "&OK");
    EXPECT_EQ(reports, 1);
    ExpectSoundLayout(window, "monitor-ended", window.size());
    // An ended run closes without a question.
    window.button().click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(prompter.Done());

    // The last run's grid, view-only.
    QTimer::singleShot(0, &window, [this] {
        EXPECT_TRUE(window.ViewOnly());
        EXPECT_EQ(window.button().text(), "&OK");
        EXPECT_EQ(Cell(1, kColStatus), "Failed");
        window.button().click();
    });
    window.ShowLastResults();
}

// After one tick only pid 1000 runs. Answering "no" keeps the window open and kills nothing.
// Answering "yes" through the button terminates pid 1000, stops the timer and skips the report.
TEST_F(MonitorForm, ClosingDuringARunAsksFirst) {
    ASSERT_EQ(MakeRunner().StartRun(false, false), "");
    window.Begin(Monitored());
    window.show();
    window.Tick();
    ASSERT_EQ(processes.running.size(), 1u);

    prompter.Expect(Kind::kConfirm, kStillRunningQuestion, "no");
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(processes.terminated.empty());

    prompter.Expect(Kind::kConfirm, kStillRunningQuestion, "yes");
    window.button().click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(processes.terminated, std::vector<uint32_t>{1000});
    EXPECT_FALSE(window.timer().isActive());
    EXPECT_EQ(reports, 0);  // a stopped run writes no report
    EXPECT_TRUE(prompter.Done());
}

// With an empty batch, StartRun(true, false) still runs one job, as the "1 of 1" summary shows.
// The totals record carries 12 entries and the warnings flag; the completed record carries folder
// index 2 and 3 attachments. Labels 9, 8 and 10 show those three numbers.
TEST_F(MonitorForm, CompletionReportShowsTheWarningAtFullHeight) {
    batch.clear();
    ASSERT_EQ(MakeRunner().StartRun(true, false), "");
    window.Begin(Monitored());
    window.show();
    window.Tick();
    JobProgress totals = Record(JOB_TOTALS, 1000);
    totals.Kind = KIND_EMAIL;
    totals.EntryIndex = 12;
    totals.Flags = JOBFLAG_WARNINGS;
    JobProgress done = Record(JOB_COMPLETED, 1000);
    done.FolderIndex = 2;
    done.Attachments = 3;
    for (const JobProgress& record : {totals, done})
        ASSERT_EQ(write(channel[1], &record, sizeof record), static_cast<ssize_t>(sizeof record));
    processes.End(1000);
    QTest::qWait(50);
    window.Tick();

    bool completionShown = false;
    WhenCompletionShown([&](CompletionReportWindow& report) {
        completionShown = true;
        EXPECT_EQ(report.windowTitle(), "Migration Completed Report");
        EXPECT_TRUE(report.summaryLabel().text().startsWith("1 of 1 jobs migrated in "));
        EXPECT_EQ(report.findChild<QLabel*>("Label9")->text(), "12");
        EXPECT_EQ(report.findChild<QLabel*>("Label8")->text(), "2");
        EXPECT_EQ(report.findChild<QLabel*>("Label10")->text(), "3");
        for (size_t n = 0; n < 3; ++n) {
            EXPECT_TRUE(report.warningLine(n).isVisible());
            EXPECT_EQ(report.warningLine(n).text(), kCompletionWarningLines[n]);
        }
        // The warnings flag shows all three warning lines and keeps the report at its full
        // placement, with no height taken off.
        EXPECT_EQ(report.height(), report.fullPlacement().height);
        EXPECT_EQ(report.okButton().y(), report.fullPlacement().buttonTop);
        ExpectSoundLayout(report, "completion-report-warning", report.size());
    });
    window.Tick();
    EXPECT_TRUE(completionShown);
    EXPECT_EQ(beeps, 1);
    window.button().click();

    // The next activation hides the warning again.
    QTimer::singleShot(0, &window, [this] { window.button().click(); });
    window.ShowLastResults();
    EXPECT_FALSE(window.completionReport().warningLine(0).isVisibleTo(&window.completionReport()));
    EXPECT_LT(window.completionReport().height(), window.completionReport().fullPlacement().height);
    EXPECT_TRUE(prompter.Done());
}

TEST_F(MonitorForm, WaitFormAboveFiveHundredBatchJobs) {
    // Every row already migrated: the run ends at its first tick.
    batch.assign(501, Row("ann", true));
    ASSERT_EQ(MakeRunner().StartRun(false, false), "");
    window.Begin(Monitored());
    window.show();
    bool waitShown = false;
    // The hook runs while the report is being written, before betweenJobs, so this is the moment
    // the wait form must be visible. By the time Tick returns it is hidden again.
    duringReport = [&] {
        ReportWaitWindow& wait = window.reportWait();
        waitShown = wait.isVisible();
        EXPECT_EQ(wait.windowTitle(), "Velmora Migrator 12");
        EXPECT_EQ(wait.findChild<QLabel*>("Label1")->text(), kReportWaitText);
        ExpectSoundLayout(wait, "report-wait", wait.size());
    };
    WhenCompletionShown([](CompletionReportWindow& report) {
        // Only the first ten characters are compared, because the elapsed time that follows
        // depends on the clock.
        EXPECT_EQ(report.summaryLabel().text().left(10), "0 of 501 j");
    });
    window.Tick();
    ASSERT_TRUE(runner->Ended());
    EXPECT_TRUE(waitShown);
    EXPECT_FALSE(window.reportWait().isVisible());
    EXPECT_EQ(reports, 1);
}

// The timer drives the ticks; the runner's clock is the test's. While the
// tick searches for the second job's window (the event loop stands still),
// the first job sends its completion and ends: the tick takes the waiting
// record before it reaps, so the job counts as completed.
TEST_F(MonitorForm, CompletionSentDuringAWindowSearchReapsAsCompleted) {
    // A one-hour stall limit keeps the long window search from counting either job as stalled.
    settings.stallLimit = 3600;
    processes.windowless = {2};
    // The runner drains records itself through this handler while the search holds the event loop,
    // which lets the completion be taken before the job is reaped.
    MakeRunner().SetWaitingRecordsHandler([this] { TakeRecords(); });
    ASSERT_EQ(runner->StartRun(false, false), "");
    long long searchStart = 0;
    // onSleep runs at each sleep of the search, with searchStart set at the first one. From 5
    // clock units in, job 1000 sends its completion and ends; from 8 units in, 1001's window
    // exists, so the search ends after at least 8 units.
    clock.onSleep = [&] {
        if (!searchStart) searchStart = clock.now;
        if (clock.now - searchStart >= 5 && processes.running.count(1000)) {
            Send(JOB_COMPLETED, 1000);
            processes.End(1000);
        }
        if (clock.now - searchStart >= 8) processes.windows.insert(1001);
    };
    // A 5 ms interval lets the real timer drive ticks quickly, and qWaitFor allows up to 5000 ms
    // for row 0 to leave "Running".
    window.timer().setInterval(5);
    window.Begin(Monitored());
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window.model().rowCount() == 2 && !Cell(0, kColStatus).isEmpty() &&
                                                Cell(0, kColStatus) != "Running"; },
                                5000));
    EXPECT_GE(clock.now - searchStart, 8);
    EXPECT_EQ(Cell(0, kColStatus), "Completed");
    EXPECT_EQ(Background(0), QColor(192, 220, 192));
    EXPECT_EQ(Cell(1, kColStatus), "Running");
    // The completed job marks its batch row as migrated.
    EXPECT_TRUE(batch[0].migrated);
    EXPECT_EQ(window.completedLabel().text(), "1");
    EXPECT_EQ(window.failedLabel().text(), "0");

    prompter.Expect(Kind::kConfirm, kStillRunningQuestion, "yes");
    // Only 1001 is still running, so stopping terminates just that job.
    window.button().click();
    EXPECT_EQ(processes.terminated, std::vector<uint32_t>{1001});
}

// The question comes through the window prompter as a question box.
TEST_F(MonitorForm, StillRunningQuestionIsAQuestionBox) {
    // QtPrompter shows real message boxes, and the empty help callback is never used here. The
    // queued step finds the box that close() opened as the active modal widget and answers No.
    QtPrompter boxes;
    MonitorWindow monitor(boxes, {});
    ASSERT_EQ(MakeRunner().StartRun(false, false), "");
    monitor.Begin(Monitored());
    monitor.show();
    monitor.Tick();
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QTimer::singleShot(0, &monitor, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        text = box->text();
        box->button(QMessageBox::No)->click();
    });
    monitor.close();
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(text, kStillRunningQuestion);
    EXPECT_TRUE(monitor.isVisible());
    EXPECT_TRUE(runner->RunActive());
    // Stops the job left running, with a callback answering true, so nothing outlives the test.
    ASSERT_TRUE(runner->StopAllJobs([] { return true; }));
}

TEST_F(MonitorForm, SpinButtonsCautionOnceAndWhatsThisOpensHelp) {
    // Starting at 5, the first raise to 6 passes the caution point and shows the notice once. The
    // raise to 7 and the drop to 6 show nothing more, since only one answer is queued.
    settings.concurrency = 5;
    ASSERT_EQ(MakeRunner().StartRun(false, false), "");
    window.Begin(Monitored());
    window.show();
    prompter.Expect(Kind::kInform,
                    "Use caution when configuring more than 5 simultaneous migrations, see documentation.");
    window.upButton().click();
    window.upButton().click();
    EXPECT_EQ(window.concurrencyLabel().text(), "7");
    window.downButton().click();
    EXPECT_EQ(window.concurrencyLabel().text(), "6");
    EXPECT_TRUE(prompter.Done());
    // Activating Label5's link asks for help, and the window passes kMonitorHelpTopic to the
    // callback.
    emit window.findChild<QLabel*>("Label5")->linkActivated("#");
    EXPECT_EQ(helpAsked, std::vector<int>{kMonitorHelpTopic});
}

TEST_F(MonitorForm, WidthFollowsTheScreen) {
    // Screens of 800 and 1024 give 790 and 1010. Both 1280 and 1439 give 1250, and 1440 steps up
    // to 1308.
    const std::pair<int, int> cases[] = {{800, 790}, {1024, 1010}, {1280, 1250}, {1439, 1250}, {1440, 1308}};
    for (const auto& [screen, width] : cases) EXPECT_EQ(MonitorWindow::WidthFor(screen), width) << screen;
}

// At each width the screens give it, every column fits in the grid.
TEST_F(MonitorForm, EveryColumnFitsAtEachWidth) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // These four widths are exactly the values WidthFor returns. At each one, the columns together
    // must fit the viewport, and the timestamp column must stay wider than 40.
    for (const int width : {790, 1010, 1250, 1308}) {
        window.resize(width, window.height());
        QCoreApplication::processEvents();
        int columns = 0;
        for (int c = 0; c < kMonitorColumns; ++c) columns += window.grid().columnWidth(c);
        EXPECT_LE(columns, window.grid().viewport()->width()) << width;
        EXPECT_GT(window.grid().columnWidth(kColTimestamp), 40) << width;
    }
}

}  // namespace
