// The machine's own clock, processes and windows for the job runner.
#pragma once

#include "job_account.h"
#include "job_environment.h"
#include "job_user.h"

#include <sys/types.h>

#include <set>

class SystemJobClock : public JobClock {
public:
    long long Now() override;
    double OleNow() override;
    void Sleep(int milliseconds) override;
};

class SystemJobProcesses : public JobProcesses {
public:
    // With an account given, jobs start as that user: the console must run
    // as root, and the password is not used.
    explicit SystemJobProcesses(const JobAccount& account);

    uint32_t Start(const std::string& program, const std::vector<std::string>& args,
                   int* error) override;
    bool List(std::vector<uint32_t>& ids) override;
    bool WindowExists(const std::string& title) override;
    void Terminate(uint32_t pid) override;

private:
    uint32_t StartAsUser(const std::string& program, const std::vector<std::string>& args,
                         int* error);

    const JobAccount& account_;
    std::optional<JobUser> user_;  // the account's user on this machine
    std::set<pid_t> asUserChildren_;  // started here, reaped here
};
