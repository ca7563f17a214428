/*
 * Reports a velcore job's progress to the console's monitor window as JobProgress records sent
 * through sys::SendCopyData. The observer callbacks update folder, entry, byte, attachment and
 * skip counters, and Base builds every record from those counters plus the running time. Progress
 * records go out at most once a second unless forced: folder starts, folder ends and the logon
 * record force one, while items and keep-alives wait for the interval. StartDataType belongs
 * before a type's folders, since it clears the folder and entry counters the records carry.
 */
#include "progress_reporter.h"

#include "module.h"

#include <unistd.h>

#include <cstring>

namespace {

// Records go out at most this often while items flow, and at least this often
// during one long item (through its keep-alive signals).
constexpr auto kProgressInterval = std::chrono::seconds(1);
// A monitor that does not take a record within this time is not waited for.
constexpr int kSendTimeoutMs = 10000;

// Copies at most 255 bytes and always terminates the field. When the text is cut, n steps back
// over UTF-8 continuation bytes (10xxxxxx) so no character is split. For example, a two-byte
// character at bytes 254 and 255 of a 300-byte text leaves 254 bytes.
void CopyText(char (&field)[256], const std::string& text) {
    size_t n = std::min(text.size(), sizeof field - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace

ProgressReporter::ProgressReporter(std::string monitorTitle, sys::Window* jobWindow,
                                   std::string databaseUser)
    : monitorTitle_(std::move(monitorTitle)),
      jobWindow_(jobWindow),
      databaseUser_(std::move(databaseUser)) {}

int ProgressReporter::SecondsRunning() const {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_).count());
}

JobProgress ProgressReporter::Base(int32_t status) const {
    JobProgress r{};
    r.Status = status;
    CopyText(r.DatabaseUser, databaseUser_);
    CopyText(r.Folder, folder_);
    r.Kind = kind_;
    r.FolderCount = folderCount_;
    r.FolderIndex = folderIndex_;
    r.EntryCount = entryCount_;
    r.EntryIndex = entryIndex_;
    r.Attachments = attachments_;
    r.Skipped = skipped_;
    const int seconds = SecondsRunning();
    r.Duration = seconds;
    // MB per hour: 52428800 bytes after 1800 s gives 50 × 3600 / 1800 = 100. In the first second
    // the rate is 0 rather than a division by zero.
    r.Rate = seconds > 0 ? static_cast<float>(bytesDone_ / 1048576.0 * 3600.0 / seconds) : 0.0f;
    r.ProcessId = static_cast<uint32_t>(getpid());
    return r;
}

void ProgressReporter::Send(JobProgress record) {
    if (jobWindow_) jobWindow_->Dispatch([](const sys::CopyDataMessage&) {}, 0);
    sys::SendCopyData(monitorTitle_, sys::WM_COPYDATA, &record, sizeof record, kSendTimeoutMs);
    lastSent_ = Clock::now();
}

void ProgressReporter::SendProgress(bool force) {
    // lastSent_ starts at the clock's epoch, so the first unforced call always sends.
    if (!force && Clock::now() - lastSent_ < kProgressInterval) return;
    Send(Base(JOB_PROGRESS));
}

// Attachments, skips and bytes are not reset here: they run over the whole job.
void ProgressReporter::StartDataType(int kind) {
    kind_ = kind;
    folder_.clear();
    folderCount_ = folderIndex_ = entryCount_ = entryIndex_ = 0;
}

void ProgressReporter::SendLogonProgress() {
    const int kind = kind_;
    kind_ = KIND_LOGON;
    SendProgress(true);
    kind_ = kind;
}

void ProgressReporter::SendStatus(int32_t status) { Send(Base(status)); }

void ProgressReporter::SendTotals(int kind, int migrated, int skipped, int notMigrated, int32_t flags) {
    JobProgress r = Base(JOB_TOTALS);
    r.Kind = kind;
    r.EntryIndex = migrated;
    r.Skipped = skipped;
    r.NotMigrated = notMigrated;
    r.Flags = flags;
    Send(r);
}

void ProgressReporter::SendCompleted(int folders, int attachments) {
    JobProgress r = Base(JOB_COMPLETED);
    r.FolderIndex = folders;
    r.Attachments = attachments;
    Send(r);
}

void ProgressReporter::FolderStarted(const velcore::FolderOutcome& folder, int index, int count) {
    folder_ = folder.path;
    folderIndex_ = index;
    folderCount_ = count;
    entryCount_ = folder.sourceItems;
    entryIndex_ = 0;
    bytesBeforeFolder_ = bytesDone_;
    SendProgress(true);
}

void ProgressReporter::ItemReported(const velcore::FolderOutcome& folder, int status) {
    ++entryIndex_;
    if (velcore::IsPassedOver(status)) ++skipped_;
    bytesDone_ = bytesBeforeFolder_ + folder.bytes;
    SendProgress(false);
}

void ProgressReporter::FolderEnded(const velcore::FolderOutcome& folder) {
    attachments_ += folder.attachments;
    bytesDone_ = bytesBeforeFolder_ + folder.bytes;
    folderIndex_ += 1;
    SendProgress(true);
}

void ProgressReporter::KeepAlive() { SendProgress(false); }
