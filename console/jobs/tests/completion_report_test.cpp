#include "completion_report.h"

#include "fake_job_environment.h"
#include "migration_report.h"

#include <gtest/gtest.h>

namespace {

struct SingleRun {
    RunSettings settings;
    std::vector<BatchRow> batch;
    FakeClock clock;
    FakeProcesses processes;
    CollectedMasterLog log;
    JobRunner runner{settings, batch, clock, processes, log};

    // Starts the job, hands it `records`, lets it end and the run finish.
    void Run(const std::vector<JobProgress>& records) {
        runner.StartRun(true, false);
        clock.now += 1;
        runner.Tick();
        for (JobProgress r : records) runner.HandleJobProgress(r, r.ProcessId);
        processes.End(1000);
        clock.now += 3724;
        runner.Tick();
        runner.Tick();
    }
};

// A job's totals record of one kind.
JobProgress Totals(int kind, int migrated, int skipped, int notMigrated = 0) {
    JobProgress r = Record(JOB_TOTALS, 1000);
    r.Kind = kind;
    r.EntryIndex = migrated;
    r.Skipped = skipped;
    r.NotMigrated = notMigrated;
    return r;
}

TEST(CompletionReport, FiguresOfASingleMigration) {
    SingleRun run;
    JobProgress done = Record(JOB_COMPLETED, 1000);
    done.FolderIndex = 3;
    done.Attachments = 4;
    run.Run({Totals(KIND_EMAIL, 20, 2), Totals(KIND_TASK, 5, 1), done, done});
    const CompletionReport report = FillCompletionReport(run.runner);
    // The summary counts jobs; two completion records from one job add
    // their figures twice.
    EXPECT_EQ(report.summary, "1 of 1 jobs migrated in 01:02:05");
    EXPECT_EQ(report.folders, 6);
    EXPECT_EQ(report.attachments, 8);
    EXPECT_EQ(report.messages, 20);
    EXPECT_EQ(report.taskEntries, 5);
    EXPECT_EQ(report.skippedEntries, 3);
    EXPECT_FALSE(report.warning);
    EXPECT_EQ(CompletionReportText(report).find("WARNING"), std::string::npos);
}

// Entries a job failed or never read (it stopped) are left for the re-run:
// the report says how many, summed over kinds; a run without any keeps the
// report's lines as they are.
TEST(CompletionReport, EntriesNotMigratedAreCounted) {
    SingleRun run;
    run.Run({Totals(KIND_EMAIL, 16, 0, 14), Totals(KIND_CALENDAR, 2, 0, 1), Record(JOB_COMPLETED, 1000)});
    const CompletionReport report = FillCompletionReport(run.runner);
    EXPECT_EQ(report.messages, 16);
    EXPECT_EQ(report.notMigratedEntries, 15);
    EXPECT_NE(CompletionReportText(report).find("\nEntries Not Migrated: 15 (left for the re-run)\n"),
              std::string::npos)
        << CompletionReportText(report);

    SingleRun clean;
    clean.Run({Totals(KIND_EMAIL, 16, 0), Record(JOB_COMPLETED, 1000)});
    EXPECT_EQ(CompletionReportText(FillCompletionReport(clean.runner)).find("Not Migrated"), std::string::npos);
}

// A job whose totals carry errors failed, although it sent its completion
// record: it is not among the jobs migrated.
TEST(CompletionReport, AJobThatFailedIsNotMigrated) {
    SingleRun run;
    JobProgress failed = Totals(KIND_EMAIL, 16, 0, 14);
    failed.Flags = JOBFLAG_ERRORS;
    run.Run({failed, Record(JOB_COMPLETED, 1000)});
    EXPECT_EQ(run.runner.FailedJobs(), 1);
    EXPECT_EQ(FillCompletionReport(run.runner).summary.rfind("0 of 1 jobs migrated in", 0), 0u);
}

TEST(CompletionReport, NoCompletionAndAWarning) {
    SingleRun run;
    JobProgress warned = Record(JOB_TOTALS, 1000);
    warned.Flags = JOBFLAG_WARNINGS;
    run.Run({warned});
    const CompletionReport report = FillCompletionReport(run.runner);
    EXPECT_EQ(report.summary.rfind("0 of 1 jobs migrated in", 0), 0u);
    EXPECT_TRUE(report.warning);
    EXPECT_NE(CompletionReportText(report).find("WARNING: one or more problems"), std::string::npos);
}

// Skipped entries add up over the data types and the jobs of a batch,
// wherever the skips and the warnings fall: the last job's figure is not the
// run's, the sum is (as in the migration report's total).
TEST(CompletionReport, SkippedEntriesAreSummedOverJobs) {
    const struct {
        const char* name;
        std::vector<std::vector<JobProgress>> jobs;  // each job's totals records
        int skipped;
    } cases[] = {
        {"skips in the middle, none last",
         {{Totals(KIND_EMAIL, 5, 1)}, {Totals(KIND_EMAIL, 9, 3), Totals(KIND_CALENDAR, 2, 1)}, {Totals(KIND_EMAIL, 4, 0)}},
         5},
        {"skips first and last",
         {{Totals(KIND_TASK, 1, 2)}, {Totals(KIND_EMAIL, 3, 0)}, {Totals(KIND_ADDRBOOK, 4, 6)}},
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings settings;
        settings.concurrency = 3;
        std::vector<BatchRow> batch(c.jobs.size());
        for (size_t i = 0; i < batch.size(); ++i) batch[i].vars[0] = "user" + std::to_string(i + 1);
        FakeClock clock;
        FakeProcesses processes;
        CollectedMasterLog log;
        JobRunner runner(settings, batch, clock, processes, log);
        runner.StartRun(false, false);
        for (size_t i = 0; i < c.jobs.size(); ++i) {
            clock.now += 1;
            runner.Tick();
        }
        for (size_t i = 0; i < c.jobs.size(); ++i) {
            const uint32_t pid = static_cast<uint32_t>(1000 + i);
            for (JobProgress r : c.jobs[i]) {
                r.ProcessId = pid;
                // A warning in the second job.
                if (i == 1) r.Flags = JOBFLAG_WARNINGS;
                runner.HandleJobProgress(r, pid);
            }
            runner.HandleJobProgress(Record(JOB_COMPLETED, pid), pid);
            processes.End(pid);
        }
        clock.now += 1;
        runner.Tick();
        runner.Tick();
        ASSERT_TRUE(runner.Ended());
        const CompletionReport report = FillCompletionReport(runner);
        EXPECT_EQ(report.skippedEntries, c.skipped);
        EXPECT_TRUE(report.warning);
        EXPECT_NE(CompletionReportText(report).find("\nSkipped Entries: " + std::to_string(c.skipped) + "\n"),
                  std::string::npos);
    }
}

TEST(CompletionReport, WaitFormAboveFiveHundredJobs) {
    EXPECT_FALSE(ReportWaitFormShown(500));
    EXPECT_TRUE(ReportWaitFormShown(501));
}

}  // namespace
