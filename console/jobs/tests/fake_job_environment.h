// A clock that moves only when told, and processes that are entries in a
// table: the job runner's tests run whole schedules with them.
#pragma once

#include "job_environment.h"
#include "job_progress.h"
#include "job_runner.h"
#include "ole_date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class FakeClock : public JobClock {
public:
    long long Now() override { return now; }
    double OleNow() override { return OleDateFromUnix(now); }
    void Sleep(int milliseconds) override {
        sleptMs += milliseconds;
        now += (sleptMs / 1000);
        sleptMs %= 1000;
        if (onSleep) onSleep();
    }
    long long now = 1'800'000'000;  // 2027-01-15 08:00:00 UTC
    int sleptMs = 0;
    std::function<void()> onSleep;  // what other processes do while the runner sleeps
};

class FakeProcesses : public JobProcesses {
public:
    struct Started {
        std::string program;
        std::vector<std::string> args;
    };

    uint32_t Start(const std::string& program, const std::vector<std::string>& args,
                   int* error) override {
        if (failStarts) {
            *error = 2;
            return 0;
        }
        const uint32_t pid = nextPid++;
        started.push_back({program, args});
        running.insert(pid);
        if (!windowless.count(static_cast<int>(started.size()))) windows.insert(pid);
        return pid;
    }
    bool List(std::vector<uint32_t>& ids) override {
        if (listFails) return false;
        ids.assign(running.begin(), running.end());
        ids.push_back(1);  // some other process
        return true;
    }
    bool WindowExists(const std::string& title) override {
        for (uint32_t pid : windows)
            if (title == "VL Process " + std::to_string(pid)) return true;
        return false;
    }
    void Terminate(uint32_t pid) override {
        terminated.push_back(pid);
        running.erase(pid);
    }
    void End(uint32_t pid) { running.erase(pid); }

    uint32_t nextPid = 1000;
    std::vector<Started> started;
    std::set<uint32_t> running, windows;
    std::set<int> windowless;  // the n-th start (from 1) never shows a window
    std::vector<uint32_t> terminated;
    bool failStarts = false, listFails = false;
};

inline JobProgress Record(int32_t status, uint32_t pid) {
    JobProgress r{};
    r.Status = status;
    r.ProcessId = pid;
    return r;
}

// A job runner over the fakes, in UTC, with the settings every test shares.
class RunnerTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        settings.tempDirectory = "/tmp/v/";
        settings.configurationName = "cfg.vld";
    }
    JobRunner& MakeRunner() {
        runner = std::make_unique<JobRunner>(settings, batch, clock, processes, log);
        return *runner;
    }

    RunSettings settings;
    std::vector<BatchRow> batch;
    FakeClock clock;
    FakeProcesses processes;
    CollectedMasterLog log;
    std::unique_ptr<JobRunner> runner;
};
