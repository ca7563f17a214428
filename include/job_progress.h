// The progress record a job process sends to the console's monitor: 564 bytes,
// little-endian, 4-byte integers, NUL-terminated UTF-8 texts. Both sides read
// and write it through this declaration, so the offsets are fixed here.
#pragma once

#include <cstddef>
#include <cstdint>

// Status values.
enum : int32_t {
    JOB_PROGRESS = 0,            // the only status that counts as a sign of life
    JOB_ERROR = 1,
    JOB_COMPLETED = 2,           // FolderIndex and Attachments are final figures
    JOB_SOURCE_LOGON_FAILED = 3,
    JOB_TARGET_LOGON_FAILED = 4,
    JOB_TOTALS = 6,              // totals of one data type (Kind 0-3)
};

// Kind values: what the job is doing. 0-3 are also the data types of the run
// totals (mail, address book, calendar, task).
enum : int32_t {
    KIND_EMAIL = 0,
    KIND_ADDRBOOK = 1,
    KIND_CALENDAR = 2,
    KIND_TASK = 3,
    KIND_INVENTORY = 4,
    KIND_LOGON = 5,
    KIND_FTP = 7,
};

// Flags of a totals record.
enum : int32_t { JOBFLAG_ERRORS = 1, JOBFLAG_WARNINGS = 2 };

struct JobProgress {
    int32_t Status;
    char DatabaseUser[256];
    char Folder[256];
    int32_t Kind;
    int32_t FolderCount;
    int32_t FolderIndex;
    int32_t EntryCount;
    int32_t EntryIndex;
    int32_t Attachments;
    int32_t NotMigrated;  // totals: items listed but not held (failed, unreadable, never read)
    int32_t Skipped;
    float Rate;          // megabytes per hour
    int32_t Duration;    // seconds since the job started
    uint32_t ProcessId;
    int32_t Flags;
};

static_assert(sizeof(JobProgress) == 564);
static_assert(sizeof(float) == 4);
static_assert(offsetof(JobProgress, Status) == 0);
static_assert(offsetof(JobProgress, DatabaseUser) == 4);
static_assert(offsetof(JobProgress, Folder) == 260);
static_assert(offsetof(JobProgress, Kind) == 516);
static_assert(offsetof(JobProgress, FolderCount) == 520);
static_assert(offsetof(JobProgress, FolderIndex) == 524);
static_assert(offsetof(JobProgress, EntryCount) == 528);
static_assert(offsetof(JobProgress, EntryIndex) == 532);
static_assert(offsetof(JobProgress, Attachments) == 536);
static_assert(offsetof(JobProgress, NotMigrated) == 540);
static_assert(offsetof(JobProgress, Skipped) == 544);
static_assert(offsetof(JobProgress, Rate) == 548);
static_assert(offsetof(JobProgress, Duration) == 552);
static_assert(offsetof(JobProgress, ProcessId) == 556);
static_assert(offsetof(JobProgress, Flags) == 560);
// The record goes over the wire as its bytes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the progress record is little-endian");
