// The job directories under the console's temporary directory: one per job
// slot ("VLProc1" to "VLProc40"), each holding the configuration copy of the
// job starting there (until the job has read it) and what the job leaves
// there (its result file, "lastuser" files).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

inline constexpr int kJobDirectories = 40;

// "<temp>VLProc<n>/".
std::string JobDirectory(const std::string& tempDirectory, int n);

// The numbers of a run's job directories: 1 to 40, and the console's instance
// number (/INST) when it is above 40, since a single migration runs in the
// directory of that number.
std::vector<int> JobDirectoryNumbers(int instance);

// Creates `directory` (0700) unless it exists, and checks it belongs to this
// user and is closed to others: configuration copies hold logon fields. Job
// user entries (search only) that a run cut short left on it are removed.
// False, with `why`, when it is not usable.
bool EnsurePrivateDirectory(const std::string& directory, std::string* why);

// Makes the job directory `directory` and what lies directly in it belong to
// `uid`:`gid`; links are changed themselves, never followed. True when all
// of it was changed.
bool ChangeJobDirectoryOwner(const std::string& directory, uid_t uid, gid_t gid);

// The run's log directory: the work directory and the configuration name cut
// at its first ".vld" (or ".VLD"), ending in '/'.
std::string RunLogDirectory(const std::string& workDirectory, const std::string& configurationName);

// Creates the job directories, empties them of what an earlier run left
// (one whose console was killed, too) but "lastuser" entries, marks each as
// the console's (sys::kJobDirectoryMark), has
// `writeCopy` write a configuration copy into the first to learn that copies
// can be written there and removes it again (each job gets its own copy when
// it starts), and creates the log directory unless it is empty. A job
// directory that a run cut short left with its job user is taken back first,
// but only inside a private temporary directory of ours, where no one else
// can have made it. An existing directory without the console's mark naming
// it was not made by the console: the run is refused, naming it, before any
// directory is emptied. Empty when done; otherwise what failed.
std::string PrepareJobDirectories(const std::string& tempDirectory,
                                  const std::function<bool(const std::string& directory)>& writeCopy,
                                  const std::string& logDirectory, int instance);

// Empties the job directories that carry the console's mark but for entries
// whose names begin "lastuser", the marks and, with keepResults, the job
// result files (job<n>.dat); sub-directories stay. A directory without the
// mark is not the console's and stays as it is.
void CleanJobDirectories(const std::string& tempDirectory, int instance, bool keepResults);
