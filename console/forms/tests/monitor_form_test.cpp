// The monitor window over a job runner with a fake clock and fake processes:
// its tick, the progress records reaching it through a descriptor, the grid
// with its colours and bars, the question on closing during a run, and the
// last run shown view-only.
#include "fake_job_environment.h"
#include "layout_check.h"
#include "monitor_window.h"
#include "scripted_prompter.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using Kind = ScriptedPrompter::Kind;

BatchRow Row(std::string user) {
    BatchRow row;
    row.vars[0] = std::move(user);
    return row;
}

class MonitorForm : public RunnerTest {
protected:
    void SetUp() override {
        RunnerTest::SetUp();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, channel), 0);
        batch = {Row("ann"), Row("bob")};
        settings.concurrency = 2;
        settings.stallLimit = 30;
    }
    void TearDown() override {
        close(channel[0]);
        close(channel[1]);
    }
    // A job sends its record: the monitor hears it on the descriptor.
    void Send(int32_t status, uint32_t pid) {
        const JobProgress record = Record(status, pid);
        ASSERT_EQ(write(channel[1], &record, sizeof record), static_cast<ssize_t>(sizeof record));
    }
    MonitoredRun Monitored() {
        return {*runner, channel[0],
                [this] {
                    ++clock.now;
                    ++ticks;
                    runner->Tick();
                },
                [this] {
                    JobProgress record{};
                    while (recv(channel[0], &record, sizeof record, MSG_DONTWAIT) == sizeof record)
                        runner->HandleJobProgress(record, record.ProcessId);
                },
                [this](const std::function<void()>& betweenJobs) {
                    ++reports;
                    betweenJobs();
                }};
    }
    QString Cell(int row, int column) {
        return window.model().index(row, column).data().toString();
    }
    QColor Background(int row) {
        return window.model().index(row, 0).data(Qt::BackgroundRole).value<QColor>();
    }

    int channel[2] = {-1, -1};
    int ticks = 0, reports = 0;
    ScriptedPrompter prompter;
    std::vector<int> helpAsked;
    MonitorWindow window{prompter, [this](int topic) { helpAsked.push_back(topic); }};
};

TEST_F(MonitorForm, RunsABatchToItsEndFromTicksAndRecords) {
    ASSERT_EQ(MakeRunner().StartRun(false, false), "");
    window.Begin(Monitored());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.timer().isActive());
    EXPECT_EQ(window.timer().interval(), 1000);
    EXPECT_EQ(window.button().text(), "Stop Migration");
    EXPECT_EQ(window.concurrencyLabel().text(), "2");

    window.Tick();
    window.Tick();
    ASSERT_EQ(processes.started.size(), 2u);
    EXPECT_TRUE(window.timer().isActive());  // started again after each tick
    ASSERT_EQ(window.model().rowCount(), 2);
    EXPECT_EQ(Cell(0, kColStatus), "Running");
    EXPECT_EQ(Background(0), QColor(176, 226, 255));
    EXPECT_TRUE(window.model().index(0, kColEntryProgress).data(MonitorGridModel::kPercentRole).isValid());
    EXPECT_FALSE(window.model().index(0, kColEntries).data(MonitorGridModel::kPercentRole).isValid());
    EXPECT_EQ(window.grid().columnWidth(kColFolderName), 185);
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

    window.Tick();
    ASSERT_TRUE(runner->Ended());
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

TEST_F(MonitorForm, SpinButtonsCautionOnceAndWhatsThisOpensHelp) {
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
    emit window.findChild<QLabel*>("Label5")->linkActivated("#");
    EXPECT_EQ(helpAsked, std::vector<int>{kMonitorHelpTopic});
}

TEST_F(MonitorForm, WidthFollowsTheScreen) {
    const std::pair<int, int> cases[] = {{800, 790}, {1024, 1010}, {1280, 1250}, {1439, 1250}, {1440, 1308}};
    for (const auto& [screen, width] : cases) EXPECT_EQ(MonitorWindow::WidthFor(screen), width) << screen;
}

}  // namespace
