// Running the independent checkers of the peer tests: programs from an
// argument vector (their exit codes tell a missing checker from a failed
// check), and where the pinned npm peers are installed.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace velmora::testing {

// The exit code, or -1 when the program did not start or end normally.
inline int RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cache of scripts/install-npm-peers.sh.
inline std::string NpmPeers() {
    const char* set = std::getenv("VELMORA_NPM_PEERS");
    if (set && *set) return set;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.cache/velmora/npm-peers";
}

}  // namespace velmora::testing
