// Files a target must hold durably before it answers for what is in them:
// every write, flush, sync and close checked, failures logged with the path
// and the system's error, and whole files replaced by write-to-temporary and
// rename, so that a reader (or a re-run after a crash) sees the old file or
// the new one, never half of one.
//
// Fault knobs for tests, in the environment variable VELMORA_FILE_FAULTS:
//   kill-at-replace:N    SIGKILL just before the N-th rename (from 1) of
//                        ReplaceFile, with the temporary file complete
//   nospace-from-sync:N  the N-th SyncFile and every later one fail with
//                        ENOSPC, as on a disk that has filled up
#pragma once

#include <cstdio>
#include <string>

// Logs "VL Error: Unable to <what> <path>: <error text> (errno <n>)".
void LogFileError(const char* what, const std::string& path, int error);

// Flushes the stream and syncs its file to the disk; false (logged) when a
// write of the stream failed earlier or now.
bool SyncFile(std::FILE* file, const std::string& path);

// SyncFile, then closes the stream whatever happened; false (logged) when
// anything failed.
bool CloseFileSynced(std::FILE* file, const std::string& path);

// Closes a stream whose content is being given up, ignoring its errors.
void DiscardFile(std::FILE* file);

// Syncs the directory that holds `path`, so that a rename or a new file in it
// lasts; false (logged) on failure.
bool SyncDirectoryOf(const std::string& path);

// Renames the finished, synced `temporary` onto `path` and syncs the
// directory; false (logged) on failure. A temporary that could not be
// renamed stays, for the caller to remove or to try again.
bool ReplaceFile(const std::string& temporary, const std::string& path);

// The temporary name ReplaceFile's callers write `path` under first: beside
// it, so the rename stays on one file system.
std::string TemporaryNameFor(const std::string& path);
