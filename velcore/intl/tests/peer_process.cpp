/*
 * Runs a program directly through posix_spawn, with no shell, and hands it input through a
 * temporary file opened as its standard input. Its standard output goes to a second temporary
 * file, which is read back only after the child has been waited for. TempPath reserves each name
 * with mkstemp. Both files are removed whether or not the run succeeds.
 */
#include "peer_process.h"

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string TempPath() {
    char path[] = "/tmp/velcore-peer-XXXXXX";
    const int fd = mkstemp(path);
    // mkstemp creates the file and fills in the XXXXXX part of path. Only the name is kept,
    // because the file is reopened later by fopen and by the spawn file actions.
    if (fd >= 0) close(fd);
    return path;
}

}  // namespace

std::string RunPeer(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& input, bool& ok) {
    ok = false;
    const std::string inPath = TempPath();
    const std::string outPath = TempPath();
    if (FILE* in = std::fopen(inPath.c_str(), "wb")) {
        std::fwrite(input.data(), 1, input.size(), in);
        std::fclose(in);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    // The argument vector must end in a null pointer, and argv[0] is the program path itself.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    std::string output;
    if (spawned == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that was killed by a signal, or that exited non-zero, leaves ok false, but
        // whatever it wrote is still returned.
        ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (FILE* out = std::fopen(outPath.c_str(), "rb")) {
            char Chunk[4096];
            size_t got;
            while ((got = std::fread(Chunk, 1, sizeof Chunk, out)) > 0) output.append(Chunk, got);
            std::fclose(out);
        }
    }
    std::remove(inPath.c_str());
    std::remove(outPath.c_str());
    return output;
}

