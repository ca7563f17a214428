// Processes: starting a program from an argument vector (never through a
// shell), the table of running processes, and ending a process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sys {

// Starts `program` with `args` as its arguments (argv[0] is the program path).
// Returns the new process id, or 0 with `*error` set to the errno value.
pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                   int* error);

// Starts `program` detached from this process (through an intermediate child
// that is waited for at once), so that it never becomes a child of ours and
// leaves no zombie behind: for desktop programs nobody waits for. False with
// `*error` set to the errno value when it could not be started.
bool StartDetached(const std::string& program, const std::vector<std::string>& args, int* error);

// Runs `program` with its standard output going to `outputFd` and waits for
// it. Its exit status, or -1 with `*error` set when it could not be started
// or did not exit normally.
int RunAndWait(const std::string& program, const std::vector<std::string>& args, int outputFd,
               int* error);

// The first directory of PATH holding an executable `name`, joined to it;
// empty when there is none.
std::string FindProgramOnPath(const std::string& name);

// The ids of the running processes, sorted. Ended children of this process are
// reaped first, so an ended job never shows as running. Returns false when
// the process table cannot be read.
bool EnumProcesses(std::vector<uint32_t>& ids);

// For a process that holds secrets (passwords, tokens): no core file is
// written when it crashes (RLIMIT_CORE 0), and it is not dumpable
// (PR_SET_DUMPABLE 0: no core by a core handler, no ptrace by other
// processes of the user). False with `*error` set to the errno value when
// either could not be set.
bool ForbidCoreDumps(int* error);

// Kills `pid` and, when it is our child, waits for it so it leaves no zombie.
void TerminateProcess(pid_t pid);

}  // namespace sys
