#include "peer_process.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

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

// Whether the process holds the socket; *Hidden when its descriptors cannot
// be seen (a process that made itself not dumpable, as the job programs do).
bool HoldsSocket(const std::string& Pid, const std::string& Link, bool* Hidden) {
    const std::string dir = "/proc/" + Pid + "/fd";
    DIR* fds = opendir(dir.c_str());
    *Hidden = !fds && errno == EACCES;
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

// The parent of the process, from /proc/<pid>/stat (readable for every
// process); 0 when unknown.
pid_t ParentOf(const std::string& Pid) {
    std::ifstream stat("/proc/" + Pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream fields(text.substr(end + 1));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

}  // namespace

pid_t LoopbackClient(int ClientPort, int ServerPort) {
    const std::string inode = ClientSocketInode(ClientPort, ServerPort);
    if (inode.empty() || inode == "0") return 0;
    const std::string link = "socket:[" + inode + "]";
    DIR* processes = opendir("/proc");
    if (!processes) return 0;
    pid_t found = 0;
    // A client that hides its descriptors is known only as the one hidden
    // process started by the same test that started this mock.
    std::vector<pid_t> hiddenSiblings;
    while (dirent* entry = readdir(processes)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0 || pid == getpid()) continue;
        bool hidden = false;
        if (HoldsSocket(entry->d_name, link, &hidden)) {
            found = pid;
            break;
        }
        if (hidden && ParentOf(entry->d_name) == getppid()) hiddenSiblings.push_back(pid);
    }
    closedir(processes);
    if (!found && hiddenSiblings.size() == 1) found = hiddenSiblings[0];
    return found;
}

}  // namespace ewsmock
