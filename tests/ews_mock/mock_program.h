// The ews-mock program run by a test: seed in, "port N" read back, served
// until Stop closes its input; it then writes its dump.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace ewsmock {

class MockProgram {
public:
    MockProgram() = default;
    MockProgram(const MockProgram&) = delete;
    MockProgram& operator=(const MockProgram&) = delete;
    ~MockProgram() { Stop(); }

    // Starts `program` with the seed file, the certificate directory, the
    // dump path and, when given, the path of the mailbox dump; true once it
    // named its port.
    bool Start(const std::string& program, const std::string& seed, const std::string& pkiDir,
               const std::string& dump, const std::string& mailboxDump = "") {
        // Close-on-exec: a program started later must not hold this one's
        // input open, or closing it would not stop this one.
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0) return false;
        if (pipe2(output, O_CLOEXEC) != 0) {
            close(input[0]);
            close(input[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(seed.c_str()),
                                   const_cast<char*>(pkiDir.c_str()), const_cast<char*>(dump.c_str())};
        if (!mailboxDump.empty()) argv.push_back(const_cast<char*>(mailboxDump.c_str()));
        argv.push_back(nullptr);
        const bool spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        stdin_ = input[1];
        out_ = fdopen(output[0], "r");
        if (!out_) close(output[0]);
        if (!spawned) pid_ = 0;
        return spawned && out_ && std::fscanf(out_, "port %d", &port_) == 1;
    }

    // Closes the program's input and waits for it; its exit status, or -1.
    int Stop() {
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
        int status = -1;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) status = WEXITSTATUS(status);
        else status = -1;
        pid_ = 0;
        if (out_) std::fclose(out_);
        out_ = nullptr;
        return status;
    }

    int port() const { return port_; }

private:
    pid_t pid_ = 0;
    int stdin_ = -1;
    FILE* out_ = nullptr;
    int port_ = 0;
};

}  // namespace ewsmock
