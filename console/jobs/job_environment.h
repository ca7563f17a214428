// What the job runner needs from the machine: the time, processes and the
// jobs' windows. The console passes the real ones; tests pass fakes and run
// a whole schedule in milliseconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class JobClock {
public:
    virtual ~JobClock() = default;
    // Seconds since 1970.
    virtual long long Now() = 0;
    // The local date and time as an OLE date (days since 30 December 1899).
    virtual double OleNow() = 0;
    virtual void Sleep(int milliseconds) = 0;
};

class JobProcesses {
public:
    virtual ~JobProcesses() = default;
    // Starts program with args (args[0] is the program). The process id, or
    // 0 with *error set to an errno value.
    virtual uint32_t Start(const std::string& program, const std::vector<std::string>& args,
                           int* error) = 0;
    // The running processes' ids; false when the list cannot be read.
    virtual bool List(std::vector<uint32_t>& ids) = 0;
    virtual bool WindowExists(const std::string& title) = 0;
    virtual void Terminate(uint32_t pid) = 0;
};
