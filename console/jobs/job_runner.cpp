/*
 * Runs a migration as a series of job processes: StartRun resets every counter and the schedule,
 * and Tick, called once a second, applies the start, stop and pause times, starts at most one job
 * into a free slot, takes waiting progress records and reaps ended or stalled jobs. Each started
 * job gets a slot with its process id, directory and grid row; HandleJobProgress fills that row
 * and the slot's final state, which ReapEnded turns into a completed or failed job. The run ends
 * in EndRun when no further job can be taken and none is running, or in StopAllJobs when the user
 * stops it. The batch rows are shared with the caller and are marked migrated as their jobs
 * complete.
 */
#include "job_runner.h"

#include "batch_variables.h"
#include "job_directories.h"
#include "job_leftovers.h"
#include "ole_date.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

std::string DurationText(long long seconds) {
    // Example: 3725 seconds gives 1 hour, 62 % 60 = 2 minutes and 5 seconds, so "01:02:05"; hours
    // are not wrapped at 24.
    return FormatLine("%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// localtime_r converts to local time; hours from 12 on have 12 taken off and a PM suffix. Example:
// 15:07:03 gives "3:07:03PM".
std::string ClockText(long long unixSeconds) {
    const time_t t = static_cast<time_t>(unixSeconds);
    struct tm local {};
    localtime_r(&t, &local);
    const bool pm = local.tm_hour >= 12;
    return FormatLine("%d:%02d:%02d%s", pm ? local.tm_hour - 12 : local.tm_hour, local.tm_min,
                     local.tm_sec, pm ? "PM" : "AM");
}

JobRunner::JobRunner(RunSettings settings, std::vector<BatchRow>& batch, JobClock& clock,
                     JobProcesses& processes, MasterLog& log)
    : settings_(std::move(settings)), batch_(batch), clock_(clock), processes_(processes), log_(log) {
    grid_.Reset();
}

std::string JobRunner::MonitorCaption() const {
    // A nonzero instance number is appended to the caption.
    return settings_.instance ? FormatLine("Velmora Migration Monitor %d", settings_.instance)
                              : std::string("Velmora Migration Monitor");
}

std::string JobRunner::StartRun(bool single, bool migrateAll) {
    // A second call during a run does nothing and reports no error.
    if (runActive_) return {};
    // Both would leave a run that never ends or kills every job at once.
    if (settings_.concurrency < 1) return "Concurrent migrations must be at least 1 (/CONCURRENT).";
    if (settings_.stallLimit <= 0)
        return "The stall limit must be above 0 seconds (/MAXSTALL).";
    jobRows_.clear();
    if (!single)
        for (size_t r = 0; r < batch_.size(); ++r)
            if (!batch_[r].vars[0].empty()) jobRows_.push_back(static_cast<int>(r + 1));
    batchJobCount_ = static_cast<int>(jobRows_.size());
    if (!single)
        for (int row : RowsWithoutVar1(batch_)) LogMasterLine(log_, "VL Warning: %s", RowWithoutVar1Text(row).c_str());
    // Only a command-line run refuses an empty batch; an interactive run with no filled rows has a
    // job count of 0 and so runs the single migration.
    if (!single && batchJobCount_ == 0 && settings_.commandLineRun) {
        LogMasterLine(log_, "VL Error: no batch entries found");
        return "No batch entries found.";
    }
    settings_.concurrency = std::min(settings_.concurrency, settings_.maxConcurrency);
    // Bit 1 of runBits asks a command-line run to migrate rows already marked migrated.
    migrateAll_ = migrateAll || (settings_.commandLineRun && (settings_.runBits & 1));

    // Counts are cleared here only, never while a run is under way.
    errorsSeen_ = warningsSeen_ = false;
    previous_ = JobProgress{};
    previous_.Kind = previous_.FolderCount = previous_.FolderIndex = -1;
    previous_.EntryCount = previous_.EntryIndex = previous_.Attachments = -1;
    previous_.Rate = -1.0f;
    previousFolderPercent_ = previousEntryPercent_ = -1;
    skippedRows_.clear();
    skippedRowCount_ = 0;
    slots_ = {};
    runningJobs_ = 0;
    stopReached_ = jobStarted_ = false;
    runActive_ = true;
    ended_ = stopped_ = batchRowsMarked_ = false;
    totals_ = {};
    completedJobs_ = failedJobs_ = 0;
    haltText_.clear();
    firstFailureCause_.clear();
    endMessages_.clear();
    stopTimeNote_.clear();
    runStart_ = clock_.Now();

    const ScheduleTimes& s = settings_.schedule;
    const std::pair<const char*, double> dates[] = {
        {"Start Date", s.start}, {"Stop Date", s.stop}, {"Pause Date", s.pause}, {"Resume Date", s.resume}};
    for (const auto& [label, date] : dates)
        if (ScheduleTimeIsSet(date)) LogMasterLine(log_, "%s: %s", label, OleDateText(date).c_str());

    pauseDone_ = false;
    // With a start time set, the run begins in waiting mode: Tick starts no job until the start
    // time has passed or StartNow is called.
    waiting_ = ScheduleTimeIsSet(s.start);
    if (waiting_) {
        waitUntil_ = s.start;
        waitText_ = "Start time: " + OleDateText(s.start);
        buttonCaption_ = "Start Now";
    } else {
        waitText_.clear();
        buttonCaption_ = "Stop Migration";
    }
    grid_.Reset();
    nextBatchRow_ = 1;
    return {};
}

void JobRunner::Tick() {
    if (!runActive_) return;
    const double now = clock_.OleNow();
    const ScheduleTimes& s = settings_.schedule;
    // The start time must be strictly passed; at the exact time the run still waits.
    if (waiting_ && now > waitUntil_) StartNow();
    if (ScheduleTimeIsSet(s.stop) && now >= s.stop) stopReached_ = true;
    // The pause applies once per run and only when a tick falls between pause and resume; running
    // jobs go on, and only new starts wait for the resume time or StartNow.
    if (ScheduleTimeIsSet(s.pause) && ScheduleTimeIsSet(s.resume) && !pauseDone_ && s.pause <= now && now < s.resume) {
        pauseDone_ = waiting_ = true;
        waitUntil_ = s.resume;
        waitText_ = "Paused until: " + OleDateText(s.resume);
        buttonCaption_ = "Start Now";
    }
    // At most one job starts per tick, so filling 10 slots takes 10 ticks; StartNextJob may end
    // the run, hence the check after it.
    if (runningJobs_ < settings_.concurrency && !waiting_) {
        const auto free = std::find_if(slots_.begin(), slots_.end(), [](const JobSlot& j) { return !j.Busy; });
        if (free != slots_.end()) {
            StartNextJob(static_cast<int>(free - slots_.begin()));
            if (!runActive_) return;
        }
    }
    if (takeWaitingRecords_) takeWaitingRecords_();
    Reap();
}

void JobRunner::StartNow() {
    waiting_ = false;
    waitText_.clear();
    buttonCaption_ = "Stop Migration";
}

bool JobRunner::NextJob(int slot, std::string& path, int& row) {
    if (stopReached_) return false;
    // With no batch jobs there is exactly one job, in the instance's job directory (directory 1
    // when instance is 0), with row 0.
    if (batchJobCount_ == 0) {
        if (jobStarted_) return false;
        path = JobDirectory(settings_.tempDirectory, settings_.instance ? settings_.instance : 1) +
               settings_.configurationName;
        row = 0;
        return true;
    }
    const int last = static_cast<int>(batch_.size());
    for (int r = nextBatchRow_; r <= last; ++r) {
        BatchRow& candidate = batch_[r - 1];
        // An empty row is no job: neither run nor counted as passed over.
        if (candidate.vars[0].empty()) continue;
        // A row already migrated is skipped unless migrate-all is set; the skipped list stops
        // growing at kMaxSkippedRowsListed while the count keeps going.
        if (candidate.migrated && !migrateAll_) {
            if (static_cast<int>(skippedRows_.size()) < kMaxSkippedRowsListed) skippedRows_.push_back(r);
            ++skippedRowCount_;
            continue;
        }
        path = JobDirectory(settings_.tempDirectory, slot + 1) + settings_.configurationName;
        row = r;
        nextBatchRow_ = r + 1;
        // The chosen row is unmarked now and marked again only when its job completes without
        // errors, so a job that fails leaves it to be run again.
        candidate.migrated = false;
        return true;
    }
    // What lies behind was looked at once; each skipped row counts once.
    nextBatchRow_ = last + 1;
    return false;
}

uint32_t JobRunner::StartJobProcess(const std::string& path, int row) {
    const std::string program = settings_.programDirectory + "vlproc";
    const std::vector<std::string> args = {program, path, settings_.workDirectory,
                                           settings_.configurationName, std::to_string(row),
                                           std::to_string(settings_.instance)};
    const std::string& name = settings_.configurationName;
    // The log path is only written to the master log. Example: configuration "default_v12.vld",
    // row 3 and HTML logs give workDirectory + "default_v12/vllog-3.html"; a single job uses
    // number 1.
    const std::string logFile =
        settings_.workDirectory + name.substr(0, name.size() >= 4 ? name.size() - 4 : 0) +
        FormatLine("/vllog-%d.%s", row ? row : 1, settings_.textLogs ? "txt" : "html");
    if (!settings_.accountUser.empty())
        LogMasterLine(log_, "Starting process for user %s, domain %s", settings_.accountUser.c_str(),
                      settings_.accountDomain.c_str());
    int error = 0;
    const uint32_t pid = processes_.Start(program, args, &error);
    if (pid)
        LogMasterLine(log_, "Created process %u, log file %s, max stall=%d", pid, logFile.c_str(),
                      settings_.stallLimit);
    else
        LogMasterLine(log_, "VL Error: Unable to start process %s, error %d", program.c_str(), error);
    return pid;
}

bool JobRunner::WaitForWindow(uint32_t pid) {
    const std::string title = FormatLine("VL Process %u", pid);
    // Up to 60 checks with 200 ms sleeps between them and none after the last: about 11.8 seconds
    // of waiting before giving up.
    for (int attempt = 0; attempt < kWindowTries; ++attempt) {
        if (processes_.WindowExists(title)) return true;
        if (attempt + 1 < kWindowTries) clock_.Sleep(kWindowTryMilliseconds);
    }
    LogMasterLine(log_, "VL Error: Unable to locate process: %s", title.c_str());
    return false;
}

int JobRunner::AddJobRow(int row) {
    // The first job of a run writes into the grid's last existing row; each later job appends a
    // new row.
    if (jobStarted_) grid_.rows.emplace_back();
    const int gridRow = grid_.LastRow();
    MonitorRow& cells = grid_.rows[gridRow];
    cells.colour = kRunningColour;
    cells.cells[kColUserId] = std::to_string(row);
    cells.cells[kColStatus] = "Running";
    cells.progressCells = true;
    jobStarted_ = true;
    return gridRow;
}

void JobRunner::SetFailed(int gridRow) {
    grid_.rows[gridRow].colour = kFailedColour;
    grid_.rows[gridRow].cells[kColStatus] = "Failed";
}

// A job that could not be started or watched still has its row: it fails,
// so it is counted, reported and never silently left out.
void JobRunner::FailUnwatchedJob(int row, const std::string& reason) {
    SetFailed(AddJobRow(row));
    ++failedJobs_;
    // Only a single migration keeps the reason for EndRun's halt message.
    if (batchJobCount_ == 0) haltText_ = reason;
}

void JobRunner::StartNextJob(int slotIndex) {
    std::string path;
    int row = 0;
    // No further job: the run ends here once nothing is running; otherwise a later tick calls this
    // again after the last job is reaped.
    if (!NextJob(slotIndex, path, row)) {
        if (runningJobs_ == 0) EndRun();
        return;
    }
    // The directory is the path up to and including its last '/'.
    const std::string directory = path.substr(0, path.rfind('/') + 1);
    if (writeCopy_ && !writeCopy_(directory)) {
        sys::RemoveJobLeftovers(directory, true);
        LogMasterLine(log_, "VL Error: Unable to write the configuration copy into %s", directory.c_str());
        FailUnwatchedJob(row, "Unable to write the configuration copy");
        return;
    }
    const uint32_t pid = StartJobProcess(path, row);
    JobSlot& slot = slots_[slotIndex];
    // The slot is cleared and given its directory before the start is checked, so FreeSlot on a
    // failed start still clears that directory's leftovers.
    slot = JobSlot{};
    slot.Directory = directory;
    if (!pid) {
        FreeSlot(slot);
        FailUnwatchedJob(row, "Unable to start the job process");
        return;
    }
    slot.ProcessId = pid;
    slot.Busy = true;
    slot.LastMessage = clock_.Now();
    if (!WaitForWindow(pid)) {
        // A job nobody watches could run on unnoticed: it is stopped.
        processes_.Terminate(pid);
        FreeSlot(slot);
        FailUnwatchedJob(row, FormatLine("Unable to locate process %u", pid));
        return;
    }
    // Only a job whose window was found counts as running and gets a grid row tied to its slot.
    slot.GridRow = AddJobRow(row);
    slot.BatchRow = row;
    ++runningJobs_;
}

void JobRunner::Reap() {
    std::vector<uint32_t> ids;
    // When the process list cannot be read, no slot is reaped or stopped on this tick; the list is
    // sorted for binary_search.
    if (processes_.List(ids)) {
        std::sort(ids.begin(), ids.end());
        const long long now = clock_.Now();
        for (JobSlot& slot : slots_) {
            if (!slot.ProcessId || !slot.Busy) continue;
            if (!std::binary_search(ids.begin(), ids.end(), slot.ProcessId))
                ReapEnded(slot);
            else if (now - slot.LastMessage >= settings_.stallLimit)
                StopStalled(slot, now);
        }
    }
}

int JobRunner::RemainingJobs() const {
    // Skipped rows count as done; the result never goes below 0.
    return std::max(0, batchJobCount_ - completedJobs_ - failedJobs_ - skippedRowCount_);
}

void JobRunner::ReapEnded(JobSlot& slot) {
    bool failed = true;
    switch (slot.State) {
    // State 0 means the process vanished without sending a final status.
    case 0: haltText_ = FormatLine("Process %u ended abnormally", slot.ProcessId); break;
    case JOB_COMPLETED:
        // This job's own errors: an earlier job's do not fail it.
        if (!slot.errors) {
            failed = false;
            LogMasterLine(log_, "Process %u completed", slot.ProcessId);
            ++completedJobs_;
            grid_.rows[slot.GridRow].colour = kCompletedColour;
            grid_.rows[slot.GridRow].cells[kColStatus] = "Completed";
            // Only a batch row in range is marked migrated; a single migration has row 0 and marks
            // nothing.
            if (batchJobCount_ && slot.BatchRow >= 1 && slot.BatchRow <= static_cast<int>(batch_.size())) {
                batch_[slot.BatchRow - 1].migrated = true;
                batchRowsMarked_ = true;
            }
        } else {
            haltText_ = "Process completed but with errors";
        }
        break;
    case JOB_SOURCE_LOGON_FAILED: haltText_ = "Unable to logon to the source system"; break;
    case JOB_TARGET_LOGON_FAILED: haltText_ = "Unable to logon to the target system"; break;
    default: haltText_ = "An unknown error occurred"; break;
    }
    if (failed) {
        ++failedJobs_;
        SetFailed(slot.GridRow);
    }
    // Only the first failing job whose directory yields a cause is recorded; in a batch the cause
    // is prefixed with its row.
    if (failed && firstFailureCause_.empty()) {
        const std::string cause = sys::JobCause(slot.Directory);
        if (!cause.empty())
            firstFailureCause_ = slot.BatchRow ? FormatLine("job %d: %s", slot.BatchRow, cause.c_str()) : cause;
    }
    if (!haltText_.empty()) {
        LogMasterLine(log_, "VL Error: %s (process %u)", haltText_.c_str(), slot.ProcessId);
        // In a batch the halt text goes only to the master log; a single migration keeps it for
        // EndRun.
        if (batchJobCount_) haltText_.clear();
    }
    FreeSlot(slot);
    --runningJobs_;
}

void JobRunner::FreeSlot(JobSlot& slot) {
    if (!slot.Directory.empty()) sys::RemoveJobLeftovers(slot.Directory, true);
    slot = JobSlot{};
}

// A stalled job is terminated and failed here directly, without ReapEnded, so it sets no halt text
// and no failure cause.
void JobRunner::StopStalled(JobSlot& slot, long long now) {
    LogMasterLine(log_, "VL Error: Process %u has been stalled %lld seconds - terminating",
                  slot.ProcessId, now - slot.LastMessage);
    processes_.Terminate(slot.ProcessId);
    SetFailed(slot.GridRow);
    FreeSlot(slot);
    --runningJobs_;
    ++failedJobs_;
}

void JobRunner::EndRun() {
    buttonCaption_ = "&OK";
    runSeconds_ = clock_.Now() - runStart_;
    const bool single = batchJobCount_ == 0;
    // The stop-time message goes into the end messages only in an interactive run, while the note
    // listing the jobs not started is kept and logged in both kinds of run.
    if (stopReached_ && !settings_.commandLineRun) endMessages_.push_back(std::string(kStopTimeHalt));
    if (stopReached_) {
        const std::string notStarted = JobsNotStartedText();
        if (!notStarted.empty()) {
            stopTimeNote_ = std::string(kStopTimeHalt) + " " + notStarted;
            LogMasterLine(log_, "VL Warning: %s", stopTimeNote_.c_str());
        }
    }
    // The halt message is shown only for a failed single migration in an interactive run.
    const bool haltShown = !haltText_.empty() && single && !settings_.commandLineRun;
    if (haltShown) {
        // The job's own cause, with its path, under the kind of failure.
        const std::string halt =
            firstFailureCause_.empty() ? haltText_ : haltText_ + ":\n\n" + firstFailureCause_;
        endMessages_.push_back(FormatLine(
            "The migration was halted due to the following error:\n\n%s\n\nPlease view the log "
            "file vllog-1.%s for more information",
            halt.c_str(), settings_.textLogs ? "txt" : "html"));
    }
    // Bit 8 of runBits makes a command-line run show the completion report; a shown halt message
    // replaces the report.
    showCompletion_ = !haltShown && (!settings_.commandLineRun || (settings_.runBits & 8));
    runActive_ = false;
    ended_ = true;
}

std::string JobRunner::JobsNotStartedText() const {
    if (batchJobCount_ == 0) return jobStarted_ ? std::string() : std::string("The job was not started.");
    std::vector<int> rows;
    // Rows from nextBatchRow_ on were never looked at; those marked migrated would have been
    // skipped, so they are left out unless migrate-all is set.
    for (int row : jobRows_)
        if (row >= nextBatchRow_ && row <= static_cast<int>(batch_.size()) &&
            (migrateAll_ || !batch_[row - 1].migrated))
            rows.push_back(row);
    if (rows.empty()) return {};
    // Runs of rows as ranges, so that a long batch cut early stays one line.
    std::string ranges;
    // Consecutive rows are folded into ranges. Example: rows 3, 4, 5 and 7 give "4 jobs were not
    // started: batch rows 3-5, 7."
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
        if (!ranges.empty()) ranges += ", ";
        ranges += std::to_string(rows[i]);
        if (j > i) ranges += "-" + std::to_string(rows[j]);
        i = j + 1;
    }
    return FormatLine("%zu job%s not started: batch row%s %s.", rows.size(), rows.size() == 1 ? " was" : "s were",
                      rows.size() == 1 ? "" : "s", ranges.c_str());
}

bool JobRunner::StopAllJobs(const std::function<bool()>& confirm) {
    // The user is asked only while a run is active; after the run, any leftover slots are freed
    // without asking.
    if (runActive_ && !confirm()) return false;
    for (JobSlot& slot : slots_) {
        if (slot.Busy) {
            processes_.Terminate(slot.ProcessId);
            LogMasterLine(log_, "Terminated process %u", slot.ProcessId);
        }
        FreeSlot(slot);
    }
    runningJobs_ = 0;
    if (runActive_) stopped_ = true;
    runActive_ = false;
    return true;
}

std::string JobRunner::ConcurrencyUp() {
    std::string caution;
    const int c = settings_.concurrency;
    // The limit is the smaller of maxConcurrency and the 40 slots; at the limit nothing changes
    // and no text is returned.
    if (c >= settings_.maxConcurrency || c >= kJobSlots) return caution;
    // The caution comes once per runner, on the step from 5 to 6, and the step is still taken.
    if (c >= 5 && !cautionShown_) {
        caution = "Use caution when configuring more than 5 simultaneous migrations, see documentation.";
        cautionShown_ = true;
    }
    ++settings_.concurrency;
    return caution;
}

std::string JobRunner::ConcurrencyDown() {
    if (settings_.concurrency <= 1) return "At least one migration must run at a time.";
    --settings_.concurrency;
    return {};
}
