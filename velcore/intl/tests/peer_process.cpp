#include "peer_process.h"

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string TempPath() {
    char Path[] = "/tmp/velcore-peer-XXXXXX";
    const int Fd = mkstemp(Path);
    if (Fd >= 0) close(Fd);
    return Path;
}

}  // namespace

std::string RunPeer(const std::string& Program, const std::vector<std::string>& Arguments,
                    const std::string& Input, bool& Ok) {
    Ok = false;
    const std::string InPath = TempPath();
    const std::string OutPath = TempPath();
    if (FILE* In = std::fopen(InPath.c_str(), "wb")) {
        std::fwrite(Input.data(), 1, Input.size(), In);
        std::fclose(In);
    }
    std::vector<char*> Argv;
    Argv.push_back(const_cast<char*>(Program.c_str()));
    for (const std::string& Argument : Arguments) Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);

    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 0, InPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 1, OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t Pid;
    const int Spawned = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    std::string Output;
    if (Spawned == 0) {
        int Status = 0;
        waitpid(Pid, &Status, 0);
        Ok = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
        if (FILE* Out = std::fopen(OutPath.c_str(), "rb")) {
            char Chunk[4096];
            size_t Got;
            while ((Got = std::fread(Chunk, 1, sizeof Chunk, Out)) > 0) Output.append(Chunk, Got);
            std::fclose(Out);
        }
    }
    std::remove(InPath.c_str());
    std::remove(OutPath.c_str());
    return Output;
}

