// The job runner behind the monitor: the 40 job slots, the one-second tick
// that starts, watches, reaps and stops jobs by the schedule and the
// concurrency, the progress records the jobs send, and the end of a run.
#pragma once

#include "configuration.h"
#include "job_environment.h"
#include "job_progress.h"
#include "master_log.h"
#include "monitor_grid.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kJobSlots = 40;
inline constexpr int kMaxSkippedRowsListed = 20000;
inline constexpr int kWindowTries = 60;
inline constexpr int kWindowTryMilliseconds = 200;
inline constexpr std::string_view kStopTimeHalt = "Migration was halted due to a pre-configured stop time.";

struct JobSlot {
    uint32_t ProcessId = 0;     // 0 = none
    long long LastMessage = 0;  // when the job started or last sent a progress record
    bool Busy = false;
    int State = 0;              // 0, or the last final status 1-4 the job sent
    int GridRow = 0;
    int BatchRow = 0;           // 0 for a single migration
    int Flags = 0;
    bool errors = false;          // sent JOB_ERROR or totals flagged with errors
    std::string Directory;      // the job directory, emptied when the job ends
};

struct RunTotals {
    std::array<int, 4> entries{};  // mail, address book, calendar, task
    int folders = 0, attachments = 0, skipped = 0;
    int notMigrated = 0;  // entries left for a re-run: failed, or never read when a job stopped
};

// What a run needs to know of the console.
struct RunSettings {
    std::string programDirectory, workDirectory, tempDirectory;  // each ending in '/'
    std::string configurationName;                               // "default_v12.vld"
    int concurrency = 1;
    int maxConcurrency = kJobSlots;
    int stallLimit = 300;
    int instance = 0;
    bool noItemProgress = false;
    bool textLogs = false;
    bool commandLineRun = false;
    int runBits = 0;
    std::string accountUser, accountDomain;  // jobs run as this user when set
    ScheduleTimes schedule;
};

class JobRunner {
public:
    JobRunner(RunSettings settings, std::vector<BatchRow>& batch, JobClock& clock,
              JobProcesses& processes, MasterLog& log);

    // OpenMonitor and the run start: counts the batch jobs (none for a single
    // migration) and starts the run. Empty when the run is under way;
    // otherwise why nothing was started.
    std::string StartRun(bool single, bool migrateAll);
    // The monitor's one-second tick.
    void Tick();
    // A progress record from the process senderPid.
    void HandleJobProgress(const JobProgress& record, uint32_t senderPid);
    // How the tick takes the progress records that wait at the monitor
    // window: it does so before reaping, since records sent while it looked
    // for a new job's window (up to 12 seconds) are still waiting, and a job
    // that ended meanwhile must be classed by its final record.
    void SetWaitingRecordsHandler(std::function<void()> takeWaiting) {
        takeWaitingRecords_ = std::move(takeWaiting);
    }
    // Writes the configuration copy into a job directory right before its
    // job starts; false when it could not. The job removes the copy once it
    // has read it, so a copy with its passwords lies on disk only while its
    // job starts.
    void SetCopyWriter(std::function<bool(const std::string& directory)> writeCopy) {
        writeCopy_ = std::move(writeCopy);
    }
    // "Start Now" while waiting for the start time or the end of a pause.
    void StartNow();
    // Ends every job; a stopped run writes no reports. `confirm` asks
    // whether a running migration may be ended. False when the user kept it.
    bool StopAllJobs(const std::function<bool()>& confirm);
    // The migration report is written after a run that ended by itself.
    bool Stopped() const { return stopped_; }
    // The spin button. Up gives the caution text once, on the step past 5.
    std::string ConcurrencyUp();
    // Never below one job: a run with no job allowed would never end. The
    // refusal text, or empty.
    std::string ConcurrencyDown();

    bool RunActive() const { return runActive_; }
    bool Ended() const { return ended_; }
    bool Waiting() const { return waiting_; }
    const std::string& WaitText() const { return waitText_; }
    const std::string& ButtonCaption() const { return buttonCaption_; }
    std::string MonitorCaption() const;
    int Concurrency() const { return settings_.concurrency; }
    int BatchJobCount() const { return batchJobCount_; }
    // The batch rows that were jobs when the run started (their $VAR1 was
    // filled), in order; empty for a single migration. Empty rows are none.
    const std::vector<int>& JobRows() const { return jobRows_; }
    int CompletedJobs() const { return completedJobs_; }
    int FailedJobs() const { return failedJobs_; }
    int RemainingJobs() const;
    bool ErrorsSeen() const { return errorsSeen_; }
    bool WarningsSeen() const { return warningsSeen_; }
    const RunTotals& Totals() const { return totals_; }
    const MonitorGrid& Grid() const { return grid_; }
    const std::vector<int>& SkippedRows() const { return skippedRows_; }
    // The batch rows passed over as marked migrated, all of them counted.
    int SkippedRowCount() const { return skippedRowCount_; }
    // Seconds from the run's start to its end.
    long long RunSeconds() const { return runSeconds_; }
    // The end-of-run messages for the user: the stop time was reached, a
    // single job failed. Never in a command-line run.
    const std::vector<std::string>& EndMessages() const { return endMessages_; }
    // A run the stop time ended with jobs left: the halt line and the jobs
    // not started ("2 jobs were not started: batch rows 3-4."), which the
    // master log has too; empty otherwise. Told in a command-line run, whose
    // end shows no window.
    const std::string& StopTimeNote() const { return stopTimeNote_; }
    // What the first job that failed or ended with errors gave as its cause
    // ("job N: ..." in a batch), or empty.
    const std::string& FirstFailureCause() const { return firstFailureCause_; }
    // Whether the completion report is shown at the end of the run.
    bool ShowCompletionReport() const { return showCompletion_; }
    // Batch rows were marked migrated in this run.
    bool BatchRowsMarked() const { return batchRowsMarked_; }
    // The exit code of a command-line run: the jobs that failed or ended
    // with errors, each job counted once. Warnings alone fail no job.
    int ExitCode() const { return failedJobs_; }

private:
    bool NextJob(int slot, std::string& path, int& row);
    uint32_t StartJobProcess(const std::string& path, int row);
    void StartNextJob(int slot);
    bool WaitForWindow(uint32_t pid);
    int AddJobRow(int row);
    void FailUnwatchedJob(int row, const std::string& reason);
    void Reap();
    void ReapEnded(JobSlot& slot);
    void StopStalled(JobSlot& slot, long long now);
    void EndRun();
    void SetFailed(int gridRow);
    // The jobs the stop time kept from starting, or empty.
    std::string JobsNotStartedText() const;
    // The job of the slot has ended, however it ended: what it left in its
    // directory but its result file goes, and the slot is free.
    void FreeSlot(JobSlot& slot);

    RunSettings settings_;
    std::vector<BatchRow>& batch_;
    JobClock& clock_;
    JobProcesses& processes_;
    MasterLog& log_;
    std::function<void()> takeWaitingRecords_;
    std::function<bool(const std::string&)> writeCopy_;

    std::array<JobSlot, kJobSlots> slots_{};
    MonitorGrid grid_;
    int runningJobs_ = 0;
    bool jobStarted_ = false;
    int nextBatchRow_ = 1;
    bool migrateAll_ = false;
    int batchJobCount_ = 0;
    std::vector<int> jobRows_;
    int completedJobs_ = 0, failedJobs_ = 0;
    RunTotals totals_;
    bool errorsSeen_ = false, warningsSeen_ = false;
    bool stopReached_ = false;
    bool waiting_ = false, pauseDone_ = false;
    double waitUntil_ = 0;
    std::vector<int> skippedRows_;
    int skippedRowCount_ = 0;
    std::string haltText_;
    std::string firstFailureCause_;
    bool runActive_ = false, ended_ = false, stopped_ = false;
    long long runStart_ = 0, runSeconds_ = 0;
    bool cautionShown_ = false;
    bool batchRowsMarked_ = false;
    bool showCompletion_ = false;
    std::string waitText_, buttonCaption_;
    std::vector<std::string> endMessages_;
    std::string stopTimeNote_;

    JobProgress previous_{};
    int previousFolderPercent_ = -1, previousEntryPercent_ = -1;
};

// "%02d:%02d:%02d" of a number of seconds.
std::string DurationText(long long seconds);
// The clock text of the Timestamp column: "1:05:09PM" at 13:05:09.
std::string ClockText(long long unixSeconds);
