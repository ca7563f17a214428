#include "peer_process.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace ewsmock {
namespace {

// The port of an address of /proc/net/tcp ("0100007F:1F90").
int PortOf(const std::string& Address) {
    const size_t colon = Address.find(':');
    return colon == std::string::npos ? -1 : static_cast<int>(std::strtol(Address.c_str() + colon + 1, nullptr, 16));
}

// The inode of the client's socket; empty when the connection is not listed.
std::string ClientSocketInode(int ClientPort, int ServerPort) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column heads
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        if (PortOf(local) == ClientPort && PortOf(remote) == ServerPort) return inode;
    }
    return {};
}

bool HoldsSocket(const std::string& Pid, const std::string& Link) {
    const std::string dir = "/proc/" + Pid + "/fd";
    DIR* fds = opendir(dir.c_str());
    if (!fds) return false;
    bool found = false;
    while (dirent* entry = readdir(fds)) {
        char target[64];
        const ssize_t n = readlink((dir + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == Link) {
            found = true;
            break;
        }
    }
    closedir(fds);
    return found;
}

}  // namespace

pid_t LoopbackClient(int ClientPort, int ServerPort) {
    const std::string inode = ClientSocketInode(ClientPort, ServerPort);
    if (inode.empty() || inode == "0") return 0;
    const std::string link = "socket:[" + inode + "]";
    DIR* processes = opendir("/proc");
    if (!processes) return 0;
    pid_t found = 0;
    while (dirent* entry = readdir(processes)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0 || pid == getpid()) continue;
        if (HoldsSocket(entry->d_name, link)) {
            found = pid;
            break;
        }
    }
    closedir(processes);
    return found;
}

}  // namespace ewsmock
