/*
 * Looks up a job user by name and, for one run, gives that user access entries on the temporary,
 * work and log directories and the master log, plus ownership of the job directories. Each path is
 * recorded as it is handed over, so the destructor hands ownership back to the process's effective
 * user and revokes the entries, even after a Grant that stopped partway.
 */
#include "job_user.h"

#include "job_directories.h"
#include "user_access.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
// Empty when getpwnam knows no user of that name.
std::optional<JobUser> LookUpJobUser(const std::string& name) {
    const passwd* entry = getpwnam(name.c_str());
    if (!entry) return std::nullopt;
    return JobUser{entry->pw_name, entry->pw_uid, entry->pw_gid};
}

std::string JobUserAccess::Grant(const JobUser& user, const JobPlaces& places) {
    // Kept for the destructor, which revokes by this uid; it is read only when granted_ holds a
    // path, so a Grant that was never called leaves it unread.
    user_ = user;
    // The master log may not have been written yet; the job appends to it.
    if (const int fd = open(places.masterLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600); fd >= 0)
        close(fd);
    // The temporary and work directories are only passed through.
    const struct {
        const std::string& path;
        unsigned permissions;
        bool inherited;
    } grants[] = {
        {places.tempDirectory, sys::kAccessSearch, false},
        {places.workDirectory, sys::kAccessSearch, false},
        {places.masterLog, sys::kAccessRead | sys::kAccessWrite, false},
        {places.logDirectory, sys::kAccessRead | sys::kAccessWrite | sys::kAccessSearch, true},
    };
    for (const auto& grant : grants) {
        if (const int error = sys::GrantUserAccess(grant.path, user.uid, grant.permissions, grant.inherited))
            return "Unable to let user " + user.name + " into " + grant.path + ": " + std::strerror(error);
        granted_.push_back(grant.path);
    }
    for (int n : JobDirectoryNumbers(places.instance)) {
        const std::string directory = JobDirectory(places.tempDirectory, n);
        // Recorded before the owner changes, so a directory whose change failed is still given
        // back.
        jobDirectories_.push_back(directory);
        if (!ChangeJobDirectoryOwner(directory, user.uid, user.gid) || chmod(directory.c_str(), 0700) != 0)
            return "Unable to give the job directory " + directory + " to user " + user.name;
    }
    return {};
}

JobUserAccess::~JobUserAccess() {
    for (const std::string& directory : jobDirectories_) ChangeJobDirectoryOwner(directory, geteuid(), getegid());
    for (const std::string& path : granted_) sys::RevokeUserAccess(path, user_->uid);
}
