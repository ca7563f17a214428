#include "job_directories.h"

#include "config_paths.h"
#include "job_leftovers.h"
#include "user_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

std::string JobDirectory(const std::string& tempDirectory, int n) {
    return tempDirectory + "VLProc" + std::to_string(n) + "/";
}

std::vector<int> JobDirectoryNumbers(int instance) {
    std::vector<int> numbers;
    for (int n = 1; n <= kJobDirectories; ++n) numbers.push_back(n);
    if (instance > kJobDirectories) numbers.push_back(instance);
    return numbers;
}

namespace {

// `directory` without its trailing '/', so that a symbolic link is seen as one.
std::string EntryOf(const std::string& directory) {
    std::string entry = directory;
    while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
    return entry;
}

// Takes back a job directory a cut-short run left with its job user. Only
// called inside our private temporary directory, so a real directory there
// that is not ours was handed over by us; a link is left for the checks. The
// job user may have given the directory a default list while it was theirs:
// the configuration copy written into it must not inherit that.
void TakeBackJobDirectory(const std::string& directory) {
    const std::string entry = EntryOf(directory);
    struct stat st {};
    if (lstat(entry.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid == geteuid()) return;
    if (ChangeJobDirectoryOwner(directory, geteuid(), getegid()) && chmod(entry.c_str(), 0700) == 0)
        sys::DropInheritedAccess(entry);
}

// A directory named like a job directory that this console did not make (a
// user's own "VLProc2", or one copied from a job directory): its files are
// not ours to remove. Links and plain files are left to the checks that
// refuse them as no directory.
bool IsForeignDirectory(const std::string& directory) {
    struct stat st {};
    return lstat(EntryOf(directory).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           !sys::IsMarkedJobDirectory(directory);
}

}  // namespace

bool EnsurePrivateDirectory(const std::string& directory, std::string* why) {
    if (!sys::MakePrivateDirs(directory)) {
        *why = "cannot create " + directory;
        return false;
    }
    const std::string entry = EntryOf(directory);
    struct stat st {};
    if (lstat(entry.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = directory + " is not a directory";
        return false;
    }
    if (st.st_uid != geteuid()) {
        *why = directory + " belongs to another user";
        return false;
    }
    // Group bits here may be only the mask of job user entries left behind.
    if ((st.st_mode & 077) != 0 &&
        (sys::DropLeftoverUserAccess(entry, sys::kAccessSearch) != 0 || lstat(entry.c_str(), &st) != 0 ||
         (st.st_mode & 077) != 0)) {
        *why = directory + " is open to other users";
        return false;
    }
    return true;
}

bool ChangeJobDirectoryOwner(const std::string& directory, uid_t uid, gid_t gid) {
    bool ok = lchown(EntryOf(directory).c_str(), uid, gid) == 0;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, ec))
        ok = lchown(entry.path().c_str(), uid, gid) == 0 && ok;
    return ok && !ec;
}

std::string RunLogDirectory(const std::string& workDirectory, const std::string& configurationName) {
    size_t cut = configurationName.find(".vld");
    if (cut == std::string::npos) cut = configurationName.find(".VLD");
    return workDirectory + configurationName.substr(0, cut) + "/";
}

std::string PrepareJobDirectories(const std::string& tempDirectory,
                                  const std::function<bool(const std::string&)>& writeCopy,
                                  const std::string& logDirectory, int instance) {
    if (tempDirectory.empty()) return "No temporary directory for the job directories.";
    // Every directory is looked at before any is emptied, so a refused run
    // has removed nothing.
    for (int n : JobDirectoryNumbers(instance)) {
        const std::string directory = JobDirectory(tempDirectory, n);
        if (IsForeignDirectory(directory))
            return "Job directory not usable: " + directory +
                   " was not made by this console (it holds no mark of the console naming it), so nothing in "
                   "it is touched: move it away or choose another temporary directory (/D).";
    }
    std::string why;
    const bool tempIsPrivate = EnsurePrivateDirectory(tempDirectory, &why);
    bool copyTried = false;
    for (int n : JobDirectoryNumbers(instance)) {
        const std::string directory = JobDirectory(tempDirectory, n);
        if (tempIsPrivate) TakeBackJobDirectory(directory);
        if (!EnsurePrivateDirectory(directory, &why)) return "Job directory not usable: " + why;
        sys::RemoveJobLeftovers(directory, false);
        if (!sys::MarkJobDirectory(directory)) return "Unable to write the job directory's mark into " + directory;
        if (copyTried) continue;
        copyTried = true;
        const bool written = writeCopy(directory);
        sys::RemoveJobLeftovers(directory, false);
        if (!written) return "Unable to write the configuration copy into " + directory;
    }
    if (!logDirectory.empty() && !sys::MakePrivateDirs(logDirectory))
        return "Unable to create the log directory " + logDirectory;
    return {};
}

void CleanJobDirectories(const std::string& tempDirectory, int instance, bool keepResults) {
    for (int n : JobDirectoryNumbers(instance)) {
        const std::string directory = JobDirectory(tempDirectory, n);
        if (sys::IsMarkedJobDirectory(directory)) sys::RemoveJobLeftovers(directory, keepResults);
    }
}
