// Where a job process keeps the files it makes, and what it may remove.
//
// The console writes the job's configuration copy into a private job
// directory it made and marked for the job ("VLProc<n>" with the mark
// sys::kJobDirectoryMark): the job keeps its part files there, and the copy
// and everything else in that directory are the job's to remove. A job run
// on a configuration anywhere else (by hand, on a configuration in a user's
// directory, whatever its name) removes nothing there: its part files go to
// a private directory of its own under the temporary directory, which it
// removes whole.
#pragma once

#include <string>

class JobDirectory {
public:
    // For the configuration `configurationPath`, which the console names
    // `configurationName`. Makes the job's own directory when the
    // configuration is not the console's copy; `error` then says why that
    // failed (empty otherwise).
    JobDirectory(const std::string& configurationPath, const std::string& configurationName);

    // The console's copy of the configuration in the job directory it made.
    bool ConsoleCopy() const { return consoleCopy_; }
    // Where the job's part files and its cause for the console go, ending in '/'.
    const std::string& WorkDirectory() const { return work_; }
    // Where the job result file goes: beside the configuration, ending in '/'.
    const std::string& ResultDirectory() const { return results_; }
    const std::string& Error() const { return error_; }

    // Removes what the job made and may not outlive it: the configuration
    // copy once read (only the console's copy); on an early end the files of
    // the work directory (the result files of the console's job directory
    // stay for its report); at the end the job's own directory, when it made
    // one (the console cleans its job directory itself). Safe on a thread of
    // its own while the job runs.
    void RemoveConfigurationCopy(const std::string& configurationPath) const;
    void RemoveLeftovers() const;
    void RemoveOwnDirectory() const;

private:
    bool consoleCopy_ = false;
    std::string work_;
    std::string results_;
    std::string error_;
};

// Whether `configurationPath` is a configuration copy the console wrote: the
// file `configurationName` in a job directory "VLProc" and a number that
// holds the console's mark.
bool IsConsoleJobCopy(const std::string& configurationPath, const std::string& configurationName);
