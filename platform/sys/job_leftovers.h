// What a job leaves in its job directory and who removes it: the console when
// it sees a job end (however it ended) and when a run starts, and the job
// process itself when its console is gone. Configuration copies and the ID
// files of logons hold secrets, which must not outlive the job.
#pragma once

#include <string>

namespace sys {

// Removes the files in `directory` but the "lastuser" files, the job
// directory's mark and, with keepResults, the job result files
// ("job<n>.dat") the run's report reads; sub-directories stay, links are
// removed themselves.
void RemoveJobLeftovers(const std::string& directory, bool keepResults);

// The file the console leaves in each job directory it prepares. A job
// process takes its configuration for the console's copy, and the files
// beside it for its own to remove, only where this file is and names the
// directory it is in: a user's directory that happens to be named like a job
// directory has none, and one copied from a job directory, or a link to
// one, holds a mark that names another path.
inline constexpr const char* kJobDirectoryMark = "velmora-job-directory.txt";
// Writes the mark, naming `directory`'s absolute path, into it unless it is
// there; false when it could not be written.
bool MarkJobDirectory(const std::string& directory);
// Whether `directory` is a directory of its own (not a link) that holds the
// mark (a file of its own, not a link) and the mark names `directory`'s
// absolute path.
bool IsMarkedJobDirectory(const std::string& directory);

// The cause a job process gives for its failure, left in its job directory
// for the console, which shows it where it tells that the job failed. The
// first cause a job leaves stays; the leftovers' removal takes it. False when
// it could not be written.
bool LeaveJobCause(const std::string& directory, const std::string& cause);
// The cause the job of `directory` left, or empty.
std::string JobCause(const std::string& directory);

// The environment variable through which the console tells its job processes
// its process id.
inline constexpr const char* kConsolePidVariable = "VELMORA_CONSOLE_PID";

// For a job process: when its console ends (a crash or a kill included),
// `onConsoleGone` runs on a thread of its own and the process ends with
// `exitStatus`. Sets the parent-death signal (SIGTERM, which the calling
// thread and every thread started later leave to that thread) and then checks
// that the parent is still the console that started it (kConsolePidVariable;
// without it, the parent at the call). Call before any other thread starts.
// False when the console is gone already (onConsoleGone is not run then) or
// the watch could not be set up.
bool WatchConsole(void (*onConsoleGone)(), int exitStatus);

}  // namespace sys
