#include "window_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace sys {
namespace {

constexpr char kNamePrefix[] = "velmora/";
constexpr int kReceiveTimeoutMs = 2000;  // a connected sender sends at once

// The abstract socket address of a window; false when the title is too long.
bool WindowAddress(const std::string& title, sockaddr_un& addr, socklen_t& len) {
    const std::string name = kNamePrefix + title;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (name.size() + 1 > sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());  // sun_path[0] = 0: abstract
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return true;
}

// The credentials of the other end; false when they belong to a user other
// than ours and `otherUser`.
bool PeerIsAllowed(int fd, uid_t otherUser, pid_t* pid) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    if (pid) *pid = cred.pid;
    return PeerUserAllowed(cred.uid, geteuid(), otherUser);
}

long long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, long long deadlineMs) {
    for (;;) {
        const long long left = deadlineMs - NowMs();
        if (left < 0) return false;
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

// Connects to the window `title`; returns the socket or -1 with errno set.
int ConnectToWindow(const std::string& title, long long deadlineMs) {
    sockaddr_un addr;
    socklen_t len;
    if (!WindowAddress(title, addr, len)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) return fd;
        const int err = errno;
        close(fd);
        if (err == ECONNREFUSED) {  // nobody listens under that name
            errno = ENOENT;
            return -1;
        }
        // A full backlog: the window exists but is busy; try again shortly.
        if (err != EAGAIN || NowMs() >= deadlineMs) {
            errno = err == EAGAIN ? ETIMEDOUT : err;
            return -1;
        }
        usleep(1000);
    }
}

// Reads the one message of an accepted connection and handles it.
bool HandleConnection(int fd, uid_t otherUser,
                      const std::function<void(const CopyDataMessage&)>& handler) {
    CopyDataMessage msg;
    if (!PeerIsAllowed(fd, otherUser, &msg.senderPid)) return false;
    if (!WaitFor(fd, POLLIN, NowMs() + kReceiveTimeoutMs)) return false;

    std::vector<char> buf(sizeof(uint32_t) + kMaxCopyData);
    iovec iov{buf.data(), buf.size()};
    msghdr mh{};
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    const ssize_t n = recvmsg(fd, &mh, 0);
    // n == 0: a connection that only probed for the window.
    if (n < static_cast<ssize_t>(sizeof(uint32_t)) || (mh.msg_flags & MSG_TRUNC)) return false;

    std::memcpy(&msg.dwData, buf.data(), sizeof msg.dwData);
    msg.bytes.assign(buf.begin() + sizeof(uint32_t), buf.begin() + n);
    handler(msg);
    const char ack = 1;
    return send(fd, &ack, 1, MSG_NOSIGNAL) == 1;
}

}  // namespace

bool PeerUserAllowed(uid_t peer, uid_t self, uid_t otherUser) {
    return peer == self || (otherUser != kNoOtherUser && peer == otherUser);
}

std::unique_ptr<Window> Window::Create(const std::string& title, int* error) {
    sockaddr_un addr;
    socklen_t len;
    auto fail = [&](int err) -> std::unique_ptr<Window> {
        if (error) *error = err;
        return nullptr;
    };
    if (!WindowAddress(title, addr, len)) return fail(ENAMETOOLONG);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(errno);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 64) != 0) {
        const int err = errno;
        close(fd);
        return fail(err);
    }
    if (error) *error = 0;
    return std::unique_ptr<Window>(new Window(fd, title));
}

Window::~Window() { close(fd_); }

int Window::Dispatch(const std::function<void(const CopyDataMessage&)>& handler,
                     int timeoutMs) {
    int handled = 0;
    if (!WaitFor(fd_, POLLIN, NowMs() + timeoutMs)) return 0;
    for (;;) {
        const int conn = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) {
            if (errno == EINTR) continue;
            break;  // EAGAIN: nobody else waits
        }
        if (HandleConnection(conn, otherUser_, handler)) ++handled;
        close(conn);
    }
    return handled;
}

bool FindWindow(const std::string& title, uid_t otherUser) {
    const int fd = ConnectToWindow(title, NowMs());
    if (fd >= 0) {
        const bool allowed = PeerIsAllowed(fd, otherUser, nullptr);
        close(fd);
        return allowed;
    }
    return errno == ETIMEDOUT;  // a busy window still exists
}

int SendCopyData(const std::string& title, uint32_t dwData, const void* data, size_t size,
                 int timeoutMs) {
    if (size > kMaxCopyData) return EMSGSIZE;
    const long long deadline = NowMs() + timeoutMs;
    const int fd = ConnectToWindow(title, deadline);
    if (fd < 0) return errno;
    int result = 0;
    std::vector<char> packet(sizeof dwData + size);
    std::memcpy(packet.data(), &dwData, sizeof dwData);
    if (size) std::memcpy(packet.data() + sizeof dwData, data, size);
    char ack = 0;
    // A console running as root starts its jobs as another user.
    if (!PeerIsAllowed(fd, 0, nullptr))
        result = EACCES;
    else if (!WaitFor(fd, POLLOUT, deadline))
        result = ETIMEDOUT;
    else if (send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) !=
             static_cast<ssize_t>(packet.size()))
        result = errno == EAGAIN ? ETIMEDOUT : errno;
    else if (!WaitFor(fd, POLLIN, deadline))
        result = ETIMEDOUT;
    else if (recv(fd, &ack, 1, 0) != 1)
        result = ECONNRESET;  // the owner closed without handling the message
    close(fd);
    return result;
}

}  // namespace sys
