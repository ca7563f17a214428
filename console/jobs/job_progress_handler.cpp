// The monitor side of the progress records jobs send.
#include "job_runner.h"

#include "report_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Fixed-size text fields from a record need not end in a null byte; strnlen stops at N, so a full
// field yields all N characters and nothing past the array is read.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

// Unknown kinds give nullptr, and the caller then leaves the Current Task cell as it was.
const char* KindName(int32_t kind) {
    switch (kind) {
    case KIND_EMAIL: return "Email";
    case KIND_ADDRBOOK: return "AddrBook";
    case KIND_CALENDAR: return "Calendar";
    case KIND_TASK: return "Task";
    case KIND_INVENTORY: return "Inventory";
    case KIND_LOGON: return "Logon";
    case KIND_FTP: return "FTP";
    default: return nullptr;
    }
}

// Widens to long long so done*100 cannot overflow int; a zero count gives 0 instead of dividing.
// Example: 3 of 8 gives 300/8 = 37, truncated.
int Percent(int32_t done, int32_t count) {
    return count ? static_cast<int>(static_cast<long long>(done) * 100 / count) : 0;
}

}  // namespace

// Finds the busy slot whose process sent the record and updates that job's grid row, its stall
// timer, its final state or the run totals, depending on the record's status.
void JobRunner::HandleJobProgress(const JobProgress& record, uint32_t senderPid) {
    // Only our own running jobs speak to the monitor, each for itself.
    if (record.ProcessId == 0 || record.ProcessId != senderPid) return;
    // Records from a process that holds no busy slot, such as one already reaped or stopped as
    // stalled, are dropped.
    const auto found = std::find_if(slots_.begin(), slots_.end(), [&](const JobSlot& s) {
        return s.Busy && s.ProcessId == record.ProcessId;
    });
    if (found == slots_.end()) return;
    JobSlot& slot = *found;
    MonitorRow& row = grid_.rows[slot.GridRow];
    const int folderPercent = Percent(record.FolderIndex, record.FolderCount);
    // Every record carries the job's running time; progress records stop
    // with the last folder, so the totals and the completion record end the
    // row with the whole of it.
    if (record.Status != JOB_PROGRESS && record.Duration > 0)
        row.cells[kColDuration] = DurationText(record.Duration);

    switch (record.Status) {
    case JOB_PROGRESS: {
        // Only progress records reset the stall timer that Reap compares with the stall limit;
        // final and totals records do not.
        slot.LastMessage = clock_.Now();
        const int entryPercent =
            settings_.noItemProgress ? 0 : Percent(record.EntryIndex, record.EntryCount);
        auto& cells = row.cells;
        // Each cell is rewritten only when its value differs from the last progress record
        // handled; StartRun sets that record's numbers to -1 so the first record of a run fills
        // every numeric cell.
        if (FieldText(record.DatabaseUser) != FieldText(previous_.DatabaseUser))
            cells[kColDatabaseUser] = FieldText(record.DatabaseUser);
        if (record.Kind != previous_.Kind)
            if (const char* name = KindName(record.Kind)) cells[kColCurrentTask] = name;
        if (record.FolderCount != previous_.FolderCount)
            cells[kColFolders] = std::to_string(record.FolderCount);
        if (FieldText(record.Folder) != FieldText(previous_.Folder))
            cells[kColFolderName] = ShownFolderName(FieldText(record.Folder));
        if (folderPercent != previousFolderPercent_) row.folderPercent = folderPercent;
        if (entryPercent != previousEntryPercent_) row.entryPercent = entryPercent;
        // FTP records leave the Entries cell untouched.
        if (record.EntryCount != previous_.EntryCount && record.Kind != KIND_FTP)
            cells[kColEntries] = std::to_string(record.EntryCount);
        if (record.Attachments != previous_.Attachments)
            cells[kColAttachments] = std::to_string(record.Attachments);
        if (record.Rate != previous_.Rate) {
            char rate[64];
            std::snprintf(rate, sizeof rate, "%.2f", record.Rate);
            cells[kColRate] = rate;
        }
        // Duration and Timestamp are written on every progress record; a negative duration shows
        // as 00:00:00.
        cells[kColDuration] = DurationText(std::max(0, record.Duration));
        cells[kColTimestamp] = ClockText(clock_.Now());
        previous_ = record;
        previousFolderPercent_ = folderPercent;
        previousEntryPercent_ = entryPercent;
        break;
    }
    case JOB_ERROR:
        // The final status is kept in the slot; ReapEnded reads it once the process has gone to
        // decide whether the job completed or failed.
        slot.State = JOB_ERROR;
        errorsSeen_ = true;
        slot.errors = true;
        break;
    case JOB_COMPLETED:
        slot.State = JOB_COMPLETED;
        // The completion record's folder index is added as the job's folder count.
        totals_.folders += record.FolderIndex;
        totals_.attachments += record.Attachments;
        break;
    case JOB_SOURCE_LOGON_FAILED:
    case JOB_TARGET_LOGON_FAILED:
        slot.State = record.Status;
        break;
    case JOB_TOTALS:
        // Only the four entry kinds add to the per-kind counts and to the skipped and not-migrated
        // totals; any other kind still updates the folder bar and the flags.
        if (record.Kind >= KIND_EMAIL && record.Kind <= KIND_TASK) {
            totals_.entries[record.Kind] += record.EntryIndex;
            totals_.skipped += record.Skipped;  // each record counts one data type of one job
            totals_.notMigrated += record.NotMigrated;
        }
        row.folderPercent = folderPercent;
        if (record.Flags) {
            errorsSeen_ = record.Flags & JOBFLAG_ERRORS;
            warningsSeen_ = record.Flags & JOBFLAG_WARNINGS;
            // Warnings alone (a mail passed over on purpose) leave the job
            // completed: only errors make it one that ended with errors.
            if (record.Flags & JOBFLAG_ERRORS) {
                slot.errors = true;
                slot.State = JOB_ERROR;
            }
            slot.Flags = record.Flags;
        }
        break;
    default:
        break;
    }
}
