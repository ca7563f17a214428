// The user a root console starts its jobs as (/LOGON), and what such a job
// needs of the console's directories for one run: the job directories become
// that user's, and the temporary directory, the work directory, the master
// log and the log directory let exactly that user in. Everything is given
// back when the run ends.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

struct JobUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The machine's user of that name; none when it is unknown.
std::optional<JobUser> LookUpJobUser(const std::string& name);

// The places a run's jobs write to.
struct JobPlaces {
    std::string tempDirectory;  // holds the job directories
    int instance = 0;           // the console's /INST number
    std::string workDirectory;
    std::string masterLog;
    std::string logDirectory;   // the job logs and the stores of migrated items
};

class JobUserAccess {
public:
    JobUserAccess() = default;
    ~JobUserAccess();
    JobUserAccess(const JobUserAccess&) = delete;
    JobUserAccess& operator=(const JobUserAccess&) = delete;

    // Opens `places` to `user`. Empty when done; otherwise what failed.
    std::string Grant(const JobUser& user, const JobPlaces& places);

private:
    std::optional<JobUser> user_;
    std::vector<std::string> jobDirectories_;  // handed over
    std::vector<std::string> granted_;         // with an entry for the user
};
