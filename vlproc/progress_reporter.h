// Tells the console's monitor what the job does: progress records while it
// works, the totals of each data type, and the end of the job.
#pragma once

#include "job.h"
#include "job_progress.h"
#include "window_channel.h"

#include <chrono>
#include <string>

class ProgressReporter : public velcore::JobObserver {
public:
    using Clock = std::chrono::steady_clock;

    // Records go to the window `monitorTitle`; `jobWindow` (this job's own
    // window) is serviced on every record so the console's probes of it are
    // answered.
    ProgressReporter(std::string monitorTitle, sys::Window* jobWindow, std::string databaseUser);

    // The data type about to run (Kind of the records that follow).
    void StartDataType(int kind);

    void SendLogonProgress();
    void SendStatus(int32_t status);
    void SendTotals(int kind, int migrated, int skipped, int notMigrated, int32_t flags);
    void SendCompleted(int folders, int attachments);

    // JobObserver
    void FolderStarted(const velcore::FolderOutcome& folder, int index, int count) override;
    void ItemReported(const velcore::FolderOutcome& folder, int status) override;
    void FolderEnded(const velcore::FolderOutcome& folder) override;
    void KeepAlive() override;

    long long BytesDone() const { return bytesDone_; }
    int SecondsRunning() const;

private:
    void SendProgress(bool force);
    void Send(JobProgress record);
    JobProgress Base(int32_t status) const;

    std::string monitorTitle_;
    sys::Window* jobWindow_;
    std::string databaseUser_;
    Clock::time_point started_ = Clock::now();
    Clock::time_point lastSent_{};
    int kind_ = KIND_LOGON;
    std::string folder_;
    int folderCount_ = 0, folderIndex_ = 0;
    int entryCount_ = 0, entryIndex_ = 0;
    int attachments_ = 0, skipped_ = 0;
    long long bytesDone_ = 0, bytesBeforeFolder_ = 0;
};
