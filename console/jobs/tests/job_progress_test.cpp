/*
 * Checks how JobRunner turns the records its jobs send into monitor grid rows and run totals,
 * driven by the fake clock and processes of RunnerTest. The fixture gives a batch of two users at
 * a concurrency of two, and Start ticks until both jobs run, so records can name pid 1000 or 1001
 * and land in grid rows 1 and 2. Each test hands records to HandleJobProgress with the sender's
 * pid and reads back the grid, Totals() or the error and warning flags. A last test checks
 * DurationText and ClockText on their own.
 */
#include "job_runner.h"

#include "fake_job_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

class JobProgressTest : public RunnerTest {
protected:
    void SetUp() override {
        RunnerTest::SetUp();
        // Two batch rows and a concurrency of two let both jobs run at once.
        settings.concurrency = 2;
        batch.resize(2);
        batch[0].vars[0] = "ann";
        batch[1].vars[0] = "bob";
    }
    // Each tick comes a second after the last; the fake processes number their starts from 1000,
    // so the jobs get pids 1000 and 1001.
    void Start() {
        MakeRunner().StartRun(false, false);
        clock.now += 1;
        runner->Tick();
        clock.now += 1;
        runner->Tick();
    }
    // Worked figures: folder 1 of 4 gives 25 percent, entry 2 of 3 gives 66 (cut, not rounded up),
    // a rate of 12.345 shows as "12.35" and 3725 seconds as "01:02:05".
    static JobProgress Progress(uint32_t pid, const char* folder, int kind = KIND_EMAIL) {
        JobProgress r = Record(JOB_PROGRESS, pid);
        std::strcpy(r.DatabaseUser, "ann@example.org");
        std::strcpy(r.Folder, folder);
        r.Kind = kind;
        r.FolderCount = 4;
        r.FolderIndex = 1;
        r.EntryCount = 3;
        r.EntryIndex = 2;
        r.Attachments = 7;
        r.Rate = 12.345f;
        r.Duration = 3725;
        return r;
    }
    // The job with pid 1000 shows in row 1, the one with pid 1001 in row 2.
    const MonitorRow& GridRow(int row) const { return runner->Grid().rows[row]; }
};

TEST_F(JobProgressTest, ProgressFillsTheJobsRow) {
    Start();
    // The fake clock starts at 08:00:00 UTC; adding 5 h 5 min 9 s gives 13:05:09, shown as
    // "1:05:09PM".
    clock.now = 1'800'000'000 + 5 * 3600 + 5 * 60 + 9;  // 13:05:09 UTC
    runner->HandleJobProgress(Progress(1001, "Mail/Inbox^Sub"), 1001);
    const MonitorRow& row = GridRow(2);
    EXPECT_EQ(row.cells[kColDatabaseUser], "ann@example.org");
    EXPECT_EQ(row.cells[kColCurrentTask], "Email");
    EXPECT_EQ(row.cells[kColFolders], "4");
    // A slash in the folder name is doubled and "^" becomes a slash.
    EXPECT_EQ(row.cells[kColFolderName], "Mail//Inbox/Sub");
    EXPECT_EQ(row.cells[kColEntries], "3");
    EXPECT_EQ(row.cells[kColAttachments], "7");
    EXPECT_EQ(row.cells[kColRate], "12.35");
    EXPECT_EQ(row.cells[kColDuration], "01:02:05");
    EXPECT_EQ(row.cells[kColTimestamp], "1:05:09PM");
    EXPECT_EQ(row.folderPercent, 25);
    EXPECT_EQ(row.entryPercent, 66);
    // Row 1 stays empty: a record fills only the row of its own job.
    EXPECT_TRUE(GridRow(1).cells[kColDatabaseUser].empty());
}

TEST_F(JobProgressTest, RecordsFromOtherProcessesAreDropped) {
    Start();
    // Dropped here are a pid that is no job of the runner, a record naming a job other than its
    // sender, and pid 0.
    runner->HandleJobProgress(Progress(4242, "X"), 4242);  // not a job of ours
    runner->HandleJobProgress(Progress(1000, "X"), 4242);  // names a job it is not
    runner->HandleJobProgress(Progress(0, "X"), 0);
    for (const MonitorRow& row : runner->Grid().rows)
        EXPECT_NE(row.cells[kColFolderName], "X");
}

TEST_F(JobProgressTest, ZeroCountsAndNoInventoryGiveNoProgress) {
    // With noItemProgress set, the entry percent stays 0 even at entry 2 of 3.
    settings.noItemProgress = true;
    Start();
    JobProgress r = Progress(1000, "A");
    runner->HandleJobProgress(r, 1000);
    EXPECT_EQ(GridRow(1).entryPercent, 0);
    // Zero counts must give 0 percent rather than a division by zero.
    r.FolderCount = 0;
    r.EntryCount = 0;
    runner->HandleJobProgress(r, 1000);
    EXPECT_EQ(GridRow(1).folderPercent, 0);
}

TEST_F(JobProgressTest, TotalsAndFlags) {
    Start();
    auto totals = [&](int kind, int entries, int skipped, int flags) {
        JobProgress r = Record(JOB_TOTALS, 1000);
        r.Kind = kind;
        r.EntryIndex = entries;
        r.Skipped = skipped;
        r.Flags = flags;
        runner->HandleJobProgress(r, 1000);
    };
    totals(KIND_EMAIL, 10, 5, 0);
    totals(KIND_CALENDAR, 3, 7, 0);
    totals(KIND_INVENTORY, 99, 99, 0);
    // Email entries go to index 0 and calendar entries to index 2; the inventory record adds to
    // neither entries nor skips, so skips are 5 + 7.
    EXPECT_EQ(runner->Totals().entries, (std::array<int, 4>{10, 0, 3, 0}));
    // Each record counts the skips of one data type: the run's are their sum.
    EXPECT_EQ(runner->Totals().skipped, 12);

    runner->HandleJobProgress(Record(JOB_ERROR, 1000), 1000);
    EXPECT_TRUE(runner->ErrorsSeen());
    // The later totals record's flags decide: it carries only warnings, so errors no longer count
    // as seen.
    totals(KIND_TASK, 1, 0, JOBFLAG_WARNINGS);
    EXPECT_FALSE(runner->ErrorsSeen());
    EXPECT_TRUE(runner->WarningsSeen());

    JobProgress done = Record(JOB_COMPLETED, 1001);
    done.FolderIndex = 6;
    done.Attachments = 2;
    runner->HandleJobProgress(done, 1001);
    // A second completion record from the same job adds again: folders 6 + 6 = 12, attachments 2 +
    // 2 = 4.
    runner->HandleJobProgress(done, 1001);
    EXPECT_EQ(runner->Totals().folders, 12);
    EXPECT_EQ(runner->Totals().attachments, 4);
}

// The last progress record goes out with the last folder; the completion
// record's running time is the job's whole, and the row ends with it.
TEST_F(JobProgressTest, TheCompletionRecordEndsTheRowWithTheJobsWholeDuration) {
    // The progress record's 0 seconds shows first; the completion record's 3 seconds then replaces
    // it in the row.
    Start();
    JobProgress progress = Progress(1001, "Inbox");
    progress.Duration = 0;
    runner->HandleJobProgress(progress, 1001);
    EXPECT_EQ(GridRow(2).cells[kColDuration], "00:00:00");
    JobProgress done = Record(JOB_COMPLETED, 1001);
    done.Duration = 3;
    runner->HandleJobProgress(done, 1001);
    EXPECT_EQ(GridRow(2).cells[kColDuration], "00:00:03");
}

TEST(JobTimes, DurationAndClockTexts) {
    setenv("TZ", "UTC", 1);
    tzset();
    // 08:00:00 UTC less eight hours is midnight. Hour 12 shows as "0…PM" and hour 0 as "0…AM",
    // with no leading zero.
    const long long midnight = 1'800'000'000 - 8 * 3600;
    EXPECT_EQ(DurationText(3725), "01:02:05");
    EXPECT_EQ(DurationText(0), "00:00:00");
    EXPECT_EQ(ClockText(midnight + 12 * 3600 + 30 * 60), "0:30:00PM");
    EXPECT_EQ(ClockText(midnight + 30 * 60), "0:30:00AM");
    EXPECT_EQ(ClockText(midnight + 13 * 3600 + 5 * 60 + 9), "1:05:09PM");
}

}  // namespace
