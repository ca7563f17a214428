/*
 * Drives the job runner through the fake clock, process table and master log of RunnerTest, and
 * checks what it starts, reaps, terminates, logs and reports. Each test fills `batch` and
 * `settings`, calls MakeRunner and StartRun, then advances time with Tick. It plays each job's
 * side by hand: HandleJobProgress delivers the job's records, and processes.End makes its process
 * vanish. The runner only notices an ended process on a later tick, so a job's records must reach
 * it before that tick. Results are read back from grid rows, log lines, counters, the exit code
 * and the end messages.
 */
#include "job_runner.h"

#include "fake_job_environment.h"
#include "job_leftovers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <memory>

namespace {

// An empty user name makes the row count as no job in the runner. `migrated` set true marks a row
// that an earlier run already completed.
BatchRow Row(std::string user, bool migrated = false) {
    BatchRow row;
    row.vars[0] = std::move(user);
    row.migrated = migrated;
    return row;
}

// Fixing the program directory, work directory and a 30-second stall limit keeps expected command
// lines, log lines and stall timings exact.
class JobRunnerTest : public RunnerTest {
protected:
    void SetUp() override {
        RunnerTest::SetUp();
        settings.programDirectory = "/opt/velmora/";
        settings.workDirectory = "/work/";
        settings.stallLimit = 30;
    }
    // Each pass moves the fake clock one second before the runner's tick, so Tick(n) is n
    // simulated seconds. Stall checks and the schedule read that clock.
    void Tick(int times = 1) {
        for (int i = 0; i < times; ++i) {
            ++clock.now;
            runner->Tick();
        }
    }
    // Pids are handed out in rising order from `nextPid`, so the most recent start is one below
    // it; the first job gets 1000 in every test here.
    uint32_t LastPid() const { return processes.nextPid - 1; }
    // Every running job reports completion and ends.
    void CompleteRunningJobs() {
        // The loop walks a copy of the running set, so End may change the real set while the loop
        // runs.
        for (uint32_t pid : std::set<uint32_t>(processes.running)) {
            runner->HandleJobProgress(Record(JOB_COMPLETED, pid), pid);
            processes.End(pid);
        }
    }
    // Matches a whole log line exactly, not a substring.
    bool Logged(const std::string& line) const {
        return std::find(log.lines.begin(), log.lines.end(), line) != log.lines.end();
    }
    // Grid row 0 is the title row, so the job shown n-th sits at grid row n.
    std::string Status(int gridRow) const { return runner->Grid().rows[gridRow].cells[kColStatus]; }
};

// Even with three allowed at once, at most one job starts per tick.
TEST_F(JobRunnerTest, BatchOfThreeCompletesFailsLogonAndStalls) {
    batch = {Row("ann"), Row("bob"), Row("cy")};
    settings.concurrency = 3;
    settings.commandLineRun = true;
    ASSERT_EQ(MakeRunner().StartRun(false, false), "");
    Tick();
    ASSERT_EQ(processes.started.size(), 1u);  // one start per tick
    Tick(2);
    ASSERT_EQ(processes.started.size(), 3u);
    // The arguments are the job program, its configuration copy in its job directory, the work
    // directory, the configuration file name, the batch row and, last, the instance number (0 by
    // default).
    EXPECT_EQ(processes.started[1].args,
              (std::vector<std::string>{"/opt/velmora/vlproc", "/tmp/v/VLProc2/cfg.vld", "/work/",
                                        "cfg.vld", "2", "0"}));
    EXPECT_TRUE(Logged("Created process 1000, log file /work/cfg/vllog-1.html, max stall=30"));

    // Job 1000 completes, 1001 reports a failed logon and ends, and 1002 only shows progress and
    // keeps running, so its stall time counts from this record.
    runner->HandleJobProgress(Record(JOB_PROGRESS, 1000), 1000);
    runner->HandleJobProgress(Record(JOB_COMPLETED, 1000), 1000);
    processes.End(1000);
    runner->HandleJobProgress(Record(JOB_SOURCE_LOGON_FAILED, 1001), 1001);
    processes.End(1001);
    runner->HandleJobProgress(Record(JOB_PROGRESS, 1002), 1002);
    // This tick reaps 1000 and 1001 and marks ann's batch row as migrated.
    Tick();
    EXPECT_TRUE(Logged("Process 1000 completed"));
    EXPECT_TRUE(Logged("VL Error: Unable to logon to the source system (process 1001)"));
    EXPECT_TRUE(batch[0].migrated);
    EXPECT_TRUE(runner->BatchRowsMarked());

    // The last progress of 1002 came at second s; the tick above and these 28 bring the clock to
    // s+29, still under the limit. The next tick reaches s+30 and terminates it.
    Tick(28);
    EXPECT_TRUE(processes.terminated.empty());
    Tick();
    EXPECT_TRUE(Logged("VL Error: Process 1002 has been stalled 30 seconds - terminating"));
    EXPECT_EQ(processes.terminated, std::vector<uint32_t>{1002});
    // The terminated process is reaped on the following tick, and with no job left the run ends.
    Tick();
    EXPECT_TRUE(runner->Ended());
    EXPECT_EQ(Status(1), "Completed");
    EXPECT_EQ(Status(2), "Failed");
    EXPECT_EQ(Status(3), "Failed");
    EXPECT_EQ(runner->Grid().rows[1].colour, kCompletedColour);
    EXPECT_EQ(runner->Grid().rows[3].colour, kFailedColour);
    EXPECT_EQ(runner->RemainingJobs(), 0);
    // Two failed jobs give exit code 2 here; in every test of this file the exit code equals the
    // count of failed jobs.
    EXPECT_EQ(runner->ExitCode(), 2);
    EXPECT_FALSE(runner->ShowCompletionReport());  // a command-line run without bit 8
}

// Totals and completion records do not reset the stall timer; only JOB_PROGRESS does. A job that
// sends just those every second is still terminated once the limit passes.
TEST_F(JobRunnerTest, OnlyProgressRecordsAreSignsOfLife) {
    MakeRunner().StartRun(true, false);
    Tick();
    for (int i = 0; i < 30; ++i) {
        runner->HandleJobProgress(Record(JOB_TOTALS, 1000), 1000);
        runner->HandleJobProgress(Record(JOB_COMPLETED, 1000), 1000);
        Tick();
    }
    EXPECT_EQ(processes.terminated, std::vector<uint32_t>{1000});
}

// Calling StartRun during a run returns no error and keeps the run's counts. The error record
// received before it is still counted, and the failed job is counted once.
TEST_F(JobRunnerTest, ActivationDuringARunKeepsItsCounts) {
    MakeRunner().StartRun(true, false);
    Tick();
    runner->HandleJobProgress(Record(JOB_ERROR, 1000), 1000);
    EXPECT_EQ(runner->StartRun(true, false), "");  // the monitor activated again
    EXPECT_TRUE(runner->ErrorsSeen());
    processes.End(1000);
    Tick(2);
    EXPECT_EQ(runner->ExitCode(), 1);  // one failed job, counted once
}

// Rows 2 and 4 are already migrated and row 3 is empty. BatchJobCount counts the three named rows,
// migrated ones included, but only ann starts. SkippedRows gives the skipped rows by 1-based batch
// row number, and skipped rows are not left as remaining jobs.
TEST_F(JobRunnerTest, MigratedRowsAreSkippedOnceEach) {
    batch = {Row("ann"), Row("bob", true), Row(""), Row("cy", true)};
    MakeRunner().StartRun(false, false);
    EXPECT_EQ(runner->BatchJobCount(), 3);
    for (int i = 0; i < 10 && !runner->Ended(); ++i) {
        Tick();
        CompleteRunningJobs();
    }
    ASSERT_TRUE(runner->Ended());
    EXPECT_EQ(processes.started.size(), 1u);
    EXPECT_EQ(runner->SkippedRows(), (std::vector<int>{2, 4}));
    EXPECT_EQ(runner->RemainingJobs(), 0);
    EXPECT_EQ(runner->ExitCode(), 0);
}

// An empty row is no job: each job runs with its own batch row's number,
// marks that row and fills the monitor row of that number.
TEST_F(JobRunnerTest, AnEmptyRowRunsNoJobAndShiftsNone) {
    batch = {Row("alice"), Row(""), Row("dave"), Row("eve")};
    settings.concurrency = 3;
    MakeRunner().StartRun(false, false);
    // JobRows gives the 1-based batch row of each job in order, passing over the empty row 2.
    EXPECT_EQ(runner->JobRows(), (std::vector<int>{1, 3, 4}));
    for (int i = 0; i < 10 && !runner->Ended(); ++i) {
        Tick();
        CompleteRunningJobs();
    }
    ASSERT_TRUE(runner->Ended());
    ASSERT_EQ(processes.started.size(), 3u);
    for (size_t job = 0; job < 3; ++job) {
        const std::string row = std::to_string(runner->JobRows()[job]);
        // The fifth argument and the user-id cell both carry the job's batch row number, not the
        // user name.
        EXPECT_EQ(processes.started[job].args[4], row);
        EXPECT_EQ(runner->Grid().rows[job + 1].cells[kColUserId], row);
        EXPECT_EQ(Status(static_cast<int>(job + 1)), "Completed");
    }
    EXPECT_EQ(runner->Grid().rows.size(), 4u);  // the title row and three jobs
    EXPECT_FALSE(batch[1].migrated);
    EXPECT_TRUE(batch[2].migrated && batch[3].migrated);
    EXPECT_TRUE(runner->SkippedRows().empty());
    EXPECT_EQ(runner->RemainingJobs(), 0);
}

// On a command-line run, bit 1 of runBits makes rows marked as migrated run again, so neither row
// is skipped.
TEST_F(JobRunnerTest, CommandLineBitOneRunsMigratedRowsToo) {
    batch = {Row("ann", true), Row("bob", true)};
    settings.commandLineRun = true;
    settings.runBits = 1;
    MakeRunner().StartRun(false, false);
    for (int i = 0; i < 10 && !runner->Ended(); ++i) {
        Tick();
        CompleteRunningJobs();
    }
    EXPECT_EQ(processes.started.size(), 2u);
    EXPECT_TRUE(runner->SkippedRows().empty());
}

// The four schedule times are read as start (+60 s), stop (+240 s), pause (+120 s) and resume
// (+180 s), matching the start and resume lines logged below. The button then offers an early
// start.
TEST_F(JobRunnerTest, ScheduleWaitsPausesOnceAndStops) {
    const long long t0 = clock.now;
    settings.schedule = {OleDateFromUnix(t0 + 60), OleDateFromUnix(t0 + 240), OleDateFromUnix(t0 + 120),
                         OleDateFromUnix(t0 + 180)};
    // A thousand rows are enough that the batch is still running when the stop time comes.
    for (int i = 0; i < 1000; ++i) batch.push_back(Row("user" + std::to_string(i)));
    MakeRunner().StartRun(false, false);
    EXPECT_TRUE(Logged("Start Date: 01/15/2027 08:01:00"));
    EXPECT_TRUE(Logged("Resume Date: 01/15/2027 08:03:00"));
    EXPECT_EQ(runner->ButtonCaption(), "Start Now");
    EXPECT_EQ(runner->WaitText(), "Start time: 01/15/2027 08:01:00");

    // Completing every running job after each tick frees each slot at once, so one job starts per
    // second of the window.
    auto runUntil = [&](long long second) {
        while (clock.now < t0 + second) {
            Tick();
            CompleteRunningJobs();
        }
    };
    runUntil(60);
    EXPECT_TRUE(processes.started.empty());
    // Between the start (+60) and the pause (+120), more than 20 jobs start, and after the pause
    // the runner waits with the resume time shown.
    runUntil(121);
    const size_t beforePause = processes.started.size();
    EXPECT_GT(beforePause, 20u);
    EXPECT_TRUE(runner->Waiting());
    EXPECT_EQ(runner->WaitText(), "Paused until: 01/15/2027 08:03:00");
    // No job starts between the pause and the resume.
    runUntil(180);
    EXPECT_EQ(processes.started.size(), beforePause);
    runUntil(239);
    EXPECT_GT(processes.started.size(), beforePause + 20);
    const size_t beforeStop = processes.started.size();
    // At the stop time (+240) the run ends with at most one more start and halts with the
    // stop-time message.
    runUntil(245);
    EXPECT_TRUE(runner->Ended());
    EXPECT_LE(processes.started.size(), beforeStop + 1);
    EXPECT_EQ(runner->EndMessages(),
              std::vector<std::string>{"Migration was halted due to a pre-configured stop time."});
}

// The jobs the stop time kept from starting are named, rows already
// migrated left out, in the master log; a command-line run shows no
// window message but the note.
TEST_F(JobRunnerTest, TheStopTimeNamesTheJobsNotStarted) {
    // Runs once as a command-line run and once from the window; the log and t0 are reset on each
    // pass.
    for (const bool commandLine : {true, false}) {
        SCOPED_TRACE(commandLine);
        log.lines.clear();
        const long long t0 = clock.now;
        batch = {Row("ann"), Row("bob"), Row("cy", true), Row("dan"), Row("eve")};
        settings.commandLineRun = commandLine;
        // ann starts at t0+1. From t0+2 on the stop time holds, so bob, dan and eve never start.
        // cy is already migrated and is left out of the note, and the consecutive rows 4 and 5 are
        // joined as a range.
        settings.schedule.stop = OleDateFromUnix(t0 + 2);
        MakeRunner().StartRun(false, false);
        Tick();  // ann starts
        Tick(2);
        CompleteRunningJobs();
        Tick(2);
        ASSERT_TRUE(runner->Ended());
        const std::string note =
            "Migration was halted due to a pre-configured stop time. 3 jobs were not started: batch rows 2, 4-5.";
        EXPECT_EQ(runner->StopTimeNote(), note);
        EXPECT_TRUE(Logged("VL Warning: " + note));
        EXPECT_EQ(runner->EndMessages(),
                  commandLine ? std::vector<std::string>{}
                              : std::vector<std::string>{"Migration was halted due to a pre-configured stop time."});
        EXPECT_EQ(runner->CompletedJobs(), 1);
    }
}

// With the start an hour away nothing starts; StartNow lets the very next tick start the first
// job.
TEST_F(JobRunnerTest, StartNowEndsTheWait) {
    settings.schedule.start = OleDateFromUnix(clock.now + 3600);
    MakeRunner().StartRun(true, false);
    Tick(3);
    EXPECT_TRUE(processes.started.empty());
    runner->StartNow();
    Tick();
    EXPECT_EQ(processes.started.size(), 1u);
}

// One ended single job: the records it sends in order before its process ends, the expected grid
// status, the halt message and the exit code.
struct EndedJobCase {
    const char* name;
    std::vector<JobProgress> records;  // ProcessId filled in by the test
    const char* status;
    const char* halt;  // empty: none
    int exitCode;
};

// Lets gtest show a case by its name in failure output.
void PrintTo(const EndedJobCase& c, std::ostream* os) { *os << c.name; }

// Builds a totals record carrying the given job flags; ProcessId is filled in by the test.
JobProgress TotalsWithFlags(int32_t flags) {
    JobProgress r = Record(JOB_TOTALS, 0);
    r.Flags = flags;
    return r;
}

class EndedJobTest : public JobRunnerTest, public testing::WithParamInterface<EndedJobCase> {};

// With a halt, the cause is logged with the pid and becomes the one end message naming the job's
// log file, and no completion report is shown. Without a halt there are no end messages and the
// report is shown.
TEST_P(EndedJobTest, ClassifiedByItsLastStatus) {
    const EndedJobCase& c = GetParam();
    MakeRunner().StartRun(true, false);
    Tick();
    for (JobProgress record : c.records) {
        record.ProcessId = 1000;
        runner->HandleJobProgress(record, 1000);
    }
    processes.End(1000);
    Tick(2);
    ASSERT_TRUE(runner->Ended());
    EXPECT_EQ(Status(1), c.status);
    EXPECT_EQ(runner->ExitCode(), c.exitCode);
    if (*c.halt) {
        EXPECT_TRUE(Logged(std::string("VL Error: ") + c.halt + " (process 1000)"));
        EXPECT_EQ(runner->EndMessages(),
                  std::vector<std::string>{std::string("The migration was halted due to the following error:\n\n") +
                                           c.halt + "\n\nPlease view the log file vllog-1.html for more information"});
        EXPECT_FALSE(runner->ShowCompletionReport());
    } else {
        EXPECT_TRUE(runner->EndMessages().empty());
        EXPECT_TRUE(runner->ShowCompletionReport());
    }
}

// Cases fed to EndedJobTest. A job that ends with no final status fails. An earlier error turns a
// later completion into a failure, and so does an errors flag in totals sent after completion. A
// warnings flag alone, before or after completion, leaves the job completed.
const EndedJobCase kEndedJobCases[] = {
    {"NoFinalStatus", {}, "Failed", "Process 1000 ended abnormally", 1},
    {"Completed", {Record(JOB_COMPLETED, 0)}, "Completed", "", 0},
    {"CompletedAfterAnError", {Record(JOB_ERROR, 0), Record(JOB_COMPLETED, 0)}, "Failed",
     "Process completed but with errors", 1},
    {"SourceLogon", {Record(JOB_SOURCE_LOGON_FAILED, 0)}, "Failed", "Unable to logon to the source system", 1},
    {"TargetLogon", {Record(JOB_TARGET_LOGON_FAILED, 0)}, "Failed", "Unable to logon to the target system", 1},
    {"ErrorOnly", {Record(JOB_ERROR, 0)}, "Failed", "An unknown error occurred", 1},
    {"ErrorsInTotals", {Record(JOB_COMPLETED, 0), TotalsWithFlags(JOBFLAG_ERRORS | JOBFLAG_WARNINGS)}, "Failed",
     "An unknown error occurred", 1},
    // A mail passed over on purpose is a warning, and the job completed.
    {"WarningsInTotals", {TotalsWithFlags(JOBFLAG_WARNINGS), Record(JOB_COMPLETED, 0)}, "Completed", "", 0},
    {"WarningsAfterCompleted", {Record(JOB_COMPLETED, 0), TotalsWithFlags(JOBFLAG_WARNINGS)}, "Completed", "", 0},
};

// Names each instance after its case so a failure points to it.
INSTANTIATE_TEST_SUITE_P(Cases, EndedJobTest, testing::ValuesIn(kEndedJobCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each job gets its configuration copy right before it starts; whatever it
// leaves in its directory, its result file but, goes once it has ended, and
// a copy that cannot be written starts no job.
TEST_F(JobRunnerTest, CopyWrittenAtTheStartAndLeftoversRemovedAtTheEnd) {
    // The pid in the directory name keeps parallel test processes apart.
    const std::filesystem::path temp =
        std::filesystem::temp_directory_path() / ("velmora-runner-" + std::to_string(getpid()));
    settings.tempDirectory = temp.string() + "/";
    std::filesystem::create_directories(temp / "VLProc1");
    std::filesystem::create_directories(temp / "VLProc2");
    batch = {Row("ann"), Row("bob")};
    std::vector<std::string> copies;
    bool refuse = false;
    // The copy writer records each job directory it is given, writes a configuration file there,
    // and fails when `refuse` is set.
    MakeRunner().SetCopyWriter([&](const std::string& directory) {
        copies.push_back(directory);
        std::ofstream(directory + "cfg.vld") << "copy";
        return !refuse;
    });
    ASSERT_EQ(runner->StartRun(false, false), "");
    Tick();
    ASSERT_EQ(copies, std::vector<std::string>{settings.tempDirectory + "VLProc1/"});
    ASSERT_EQ(processes.started.size(), 1u);
    // Files a job might leave behind in its directory; afterwards cfg.vld and temp.id must be gone
    // while job1.dat and lastuser1 remain.
    for (const char* left : {"cfg.vld", "temp.id", "job1.dat", "lastuser1"})
        std::ofstream(temp / "VLProc1" / left) << "x";
    processes.End(LastPid());
    refuse = true;
    // The first job is reaped with no final status, which frees VLProc1, so the second job's copy
    // goes to the same directory and is refused.
    Tick(2);  // the first job is reaped, the second refused
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[1], settings.tempDirectory + "VLProc1/");
    EXPECT_FALSE(std::filesystem::exists(temp / "VLProc1/cfg.vld"));
    EXPECT_FALSE(std::filesystem::exists(temp / "VLProc1/temp.id"));
    EXPECT_TRUE(std::filesystem::exists(temp / "VLProc1/job1.dat"));
    EXPECT_TRUE(std::filesystem::exists(temp / "VLProc1/lastuser1"));
    EXPECT_EQ(processes.started.size(), 1u);  // the second copy was refused
    // Two failures: the first job ended without a final status, and the second never started
    // because its copy was refused.
    EXPECT_EQ(runner->FailedJobs(), 2);
    EXPECT_TRUE(Logged("VL Error: Unable to write the configuration copy into " + settings.tempDirectory +
                       "VLProc1/"));
    std::filesystem::remove_all(temp);
}

// Each job is judged by its own errors, and the cause the first failed job
// left in its directory comes to the run's end: in a batch as "job N: ...",
// for a single job under the halt message.
TEST_F(JobRunnerTest, EachJobIsJudgedByItsOwnErrorsAndTheFirstCauseIsTold) {
    const std::filesystem::path temp =
        std::filesystem::temp_directory_path() / ("velmora-cause-" + std::to_string(getpid()));
    settings.tempDirectory = temp.string() + "/";
    const std::string jobDirectory = settings.tempDirectory + "VLProc1/";
    std::filesystem::create_directories(jobDirectory);
    // Ends the running job after it sent `flags` with its totals; a failing
    // job leaves its cause as the job process does.
    const auto endJob = [&](int32_t flags, const std::string& cause) {
        const uint32_t pid = LastPid();
        if (!cause.empty()) {
            ASSERT_TRUE(sys::LeaveJobCause(jobDirectory, cause));
        }
        // A cause already left in the directory is not replaced by a later one.
        ASSERT_TRUE(sys::LeaveJobCause(jobDirectory, "a later cause"));  // the first stays
        JobProgress totals = Record(JOB_TOTALS, pid);
        totals.Flags = flags;
        runner->HandleJobProgress(totals, pid);
        runner->HandleJobProgress(Record(JOB_COMPLETED, pid), pid);
        processes.End(pid);
        Tick();
    };

    batch = {Row("ann"), Row("bob"), Row("cy")};
    settings.commandLineRun = true;
    ASSERT_EQ(MakeRunner().StartRun(false, false), "");
    Tick();
    // Job 1 fails with the errors flag, and its cause file is removed once the job is reaped.
    endJob(JOBFLAG_ERRORS, "/archive/Inbox.htm: Permission denied");
    EXPECT_FALSE(std::filesystem::exists(jobDirectory + "cause.txt"));  // gone with the job
    Tick();
    // Job 2 sends no error flag and is judged on its own, so it completes.
    endJob(0, "");
    Tick();
    endJob(JOBFLAG_ERRORS, "/archive/Sent.htm: No space left on device");
    Tick();
    ASSERT_TRUE(runner->Ended());
    EXPECT_EQ(Status(1), "Failed");
    EXPECT_EQ(Status(2), "Completed");  // after a failed job, not failed with it
    EXPECT_EQ(Status(3), "Failed");
    EXPECT_EQ(runner->ExitCode(), 2);
    // Only the first failed job's cause is kept, prefixed with its job number; job 3's cause is
    // not reported.
    EXPECT_EQ(runner->FirstFailureCause(), "job 1: /archive/Inbox.htm: Permission denied");

    // A single job from the window puts its cause in the halt message after "Process completed but
    // with errors".
    settings.commandLineRun = false;
    ASSERT_EQ(MakeRunner().StartRun(true, false), "");
    Tick();
    endJob(JOBFLAG_ERRORS, "/pst/in.pst is not a personal folders file");
    Tick();
    ASSERT_EQ(runner->EndMessages().size(), 1u);
    EXPECT_NE(runner->EndMessages()[0].find("Process completed but with errors:\n\n/pst/in.pst is not a "
                                            "personal folders file\n\nPlease view the log"),
              std::string::npos)
        << runner->EndMessages()[0];
    std::filesystem::remove_all(temp);
}

// Instance 3 picks the job directory VLProc3, passes 3 as the last argument and numbers the
// monitor's caption.
TEST_F(JobRunnerTest, InstanceNumberNamesDirectoryAndCaption) {
    settings.instance = 3;
    MakeRunner().StartRun(true, false);
    Tick();
    ASSERT_EQ(processes.started.size(), 1u);
    EXPECT_EQ(processes.started[0].args[1], "/tmp/v/VLProc3/cfg.vld");
    EXPECT_EQ(processes.started[0].args[5], "3");
    EXPECT_EQ(runner->MonitorCaption(), "Velmora Migration Monitor 3");
}

// Job 1000 shows no window. The tick looks for it for 11 extra seconds, then terminates it and
// marks it failed. Its grid row keeps batch row 1, and bob still runs and completes.
TEST_F(JobRunnerTest, JobWithoutWindowIsStoppedAndCountedAndItsRowKept) {
    batch = {Row("ann"), Row("bob")};
    processes.windowless = {1};
    MakeRunner().StartRun(false, false);
    const long long before = clock.now;
    Tick();
    EXPECT_EQ(clock.now - before, 1 + 11);  // 59 waits of 200 ms
    EXPECT_TRUE(Logged("VL Error: Unable to locate process: VL Process 1000"));
    EXPECT_EQ(processes.terminated, std::vector<uint32_t>{1000});
    EXPECT_EQ(Status(1), "Failed");
    EXPECT_EQ(runner->Grid().rows[1].cells[kColUserId], "1");
    for (int i = 0; i < 5 && !runner->Ended(); ++i) {
        Tick();
        CompleteRunningJobs();
    }
    EXPECT_EQ(processes.started.size(), 2u);
    EXPECT_EQ(Status(2), "Completed");
    EXPECT_EQ(runner->FailedJobs(), 1);
    EXPECT_EQ(runner->RemainingJobs(), 0);
}

// Every start fails with error 2, which is logged. Each job is marked failed in its own grid row,
// so row 2 still shows batch row 2, and the run ends with exit code 2.
TEST_F(JobRunnerTest, FailedStartKeepsItsBatchRow) {
    batch = {Row("ann"), Row("bob")};
    processes.failStarts = true;
    settings.commandLineRun = true;
    MakeRunner().StartRun(false, false);
    Tick(3);
    ASSERT_TRUE(runner->Ended());
    EXPECT_TRUE(Logged("VL Error: Unable to start process /opt/velmora/vlproc, error 2"));
    EXPECT_EQ(Status(1), "Failed");
    EXPECT_EQ(runner->Grid().rows[2].cells[kColUserId], "2");
    EXPECT_EQ(runner->ExitCode(), 2);
}

// While the process list cannot be read, the ended job is never reaped and nothing is terminated.
// This holds even well past the 30-second stall limit, and the run stays active.
TEST_F(JobRunnerTest, UnreadableProcessListReapsNothing) {
    MakeRunner().StartRun(true, false);
    Tick();
    processes.End(1000);
    processes.listFails = true;
    Tick(100);
    EXPECT_TRUE(runner->RunActive());
    EXPECT_TRUE(processes.terminated.empty());
}

// StartRun refuses settings with which a run could never end, and returns the reason. A refused
// run does not become active. A batch with only empty rows is refused too and is logged.
TEST_F(JobRunnerTest, RefusesRunsThatCouldNeverEnd) {
    settings.concurrency = 0;
    EXPECT_EQ(MakeRunner().StartRun(true, false), "Concurrent migrations must be at least 1 (/CONCURRENT).");
    settings.concurrency = 1;
    for (int limit : {0, -5}) {
        settings.stallLimit = limit;
        EXPECT_EQ(MakeRunner().StartRun(true, false), "The stall limit must be above 0 seconds (/MAXSTALL).");
        EXPECT_FALSE(runner->RunActive());
    }
    settings.commandLineRun = true;
    settings.stallLimit = 300;
    batch = {Row("")};
    EXPECT_EQ(MakeRunner().StartRun(false, false), "No batch entries found.");
    EXPECT_TRUE(Logged("VL Error: no batch entries found"));
}

// MakeRunner rebuilds the runner from the current settings. Going from 5 to 6 warns once, and the
// next step to 7 is silent. Going below 1 is refused, and maxConcurrency caps ConcurrencyUp.
TEST_F(JobRunnerTest, ConcurrencySpin) {
    settings.concurrency = 5;
    MakeRunner();
    EXPECT_EQ(runner->ConcurrencyUp(),
              "Use caution when configuring more than 5 simultaneous migrations, see documentation.");
    EXPECT_EQ(runner->ConcurrencyUp(), "");
    EXPECT_EQ(runner->Concurrency(), 7);
    settings.concurrency = 1;
    MakeRunner();
    EXPECT_EQ(runner->ConcurrencyDown(), "At least one migration must run at a time.");
    EXPECT_EQ(runner->Concurrency(), 1);
    settings.maxConcurrency = 1;
    MakeRunner();
    runner->ConcurrencyUp();
    EXPECT_EQ(runner->Concurrency(), 1);
}

// StopAllJobs asks the callback for confirmation. A false answer changes nothing. A true answer
// terminates each running job in pid order and logs each one, and the run counts as stopped, not
// ended.
TEST_F(JobRunnerTest, StopEndsEveryJobAndWritesNoReport) {
    batch = {Row("ann"), Row("bob")};
    settings.concurrency = 2;
    MakeRunner().StartRun(false, false);
    Tick(2);
    EXPECT_FALSE(runner->StopAllJobs([] { return false; }));
    EXPECT_TRUE(runner->StopAllJobs([] { return true; }));
    EXPECT_EQ(processes.terminated, (std::vector<uint32_t>{1000, 1001}));
    EXPECT_TRUE(Logged("Terminated process 1001"));
    EXPECT_TRUE(runner->Stopped());
    EXPECT_FALSE(runner->Ended());
}

// Job 1000 completes and ends while the tick looks for job 1001's window for
// 12 seconds; its record waits at the monitor window until the tick takes it.
TEST_F(JobRunnerTest, CompletionSentDuringAWindowSearchIsTakenBeforeReaping) {
    batch = {Row("ann"), Row("bob")};
    settings.concurrency = 2;
    processes.windowless = {2};
    std::vector<JobProgress> waiting;
    // The runner calls this handler to take records that queued up while it was busy, and each
    // record is handed to HandleJobProgress under its own pid.
    MakeRunner().SetWaitingRecordsHandler([&] {
        for (const JobProgress& record : waiting) runner->HandleJobProgress(record, record.ProcessId);
        waiting.clear();
    });
    ASSERT_EQ(runner->StartRun(false, false), "");
    Tick();
    ASSERT_EQ(processes.running.count(1000), 1u);
    const long long searchStart = clock.now;
    // Called on each fake sleep during the window search. Once five seconds have passed, job 1000
    // queues its completion and ends, before the tick gets to reaping.
    clock.onSleep = [&] {
        if (clock.now - searchStart >= 5 && processes.running.count(1000)) {
            waiting.push_back(Record(JOB_COMPLETED, 1000));
            processes.End(1000);
        }
    };
    Tick();
    // The search took its 11 extra seconds. Job 1000's queued completion was handled before
    // reaping, so it is not treated as ended abnormally and its batch row is marked.
    EXPECT_EQ(clock.now - searchStart, 1 + 11);
    EXPECT_TRUE(Logged("Process 1000 completed"));
    EXPECT_FALSE(Logged("VL Error: Process 1000 ended abnormally (process 1000)"));
    EXPECT_EQ(Status(1), "Completed");
    EXPECT_EQ(runner->CompletedJobs(), 1);
    EXPECT_TRUE(batch[0].migrated);
}

}  // namespace
