// Named windows and copy-data messages between processes of one user.
//
// A window is a listening abstract Unix socket named "velmora/" + its title;
// it disappears with its process, however that process ends. A copy-data
// message travels as one datagram on its own connection, and the sender waits
// until the window's owner has handled it and acknowledged, as a sent window
// message waits for its handler. Both ends check who the other runs as, since
// abstract names are visible to every user of the machine: a window hears its
// own user and at most one other it names (the user a root console starts its
// jobs as); a sender talks to windows of its own user or of root.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sys {

// The window message that carries a copy-data record.
inline constexpr uint32_t WM_COPYDATA = 74;

// The largest payload one message may carry.
inline constexpr size_t kMaxCopyData = 64 * 1024;

// No user besides our own.
inline constexpr uid_t kNoOtherUser = static_cast<uid_t>(-1);

// True when a process of user `peer` may talk to a process of user `self`:
// the same user, or `otherUser` when it names one.
bool PeerUserAllowed(uid_t peer, uid_t self, uid_t otherUser);

struct CopyDataMessage {
    uint32_t dwData = 0;       // the sender's number for the message
    std::vector<char> bytes;   // the payload
    pid_t senderPid = 0;       // checked by the kernel, not taken from the sender
};

class Window {
public:
    // Creates the window `title`. Returns null with `*error` set when the name
    // is too long (ENAMETOOLONG), already taken (EADDRINUSE) or a socket fails.
    static std::unique_ptr<Window> Create(const std::string& title, int* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& Title() const { return title_; }

    // Also takes messages from processes of user `uid` (kNoOtherUser: from
    // our own user only).
    void AllowUser(uid_t uid) { otherUser_ = uid; }

    // Readable while a sender waits: for poll() or an event loop's notifier.
    int Descriptor() const { return fd_; }

    // Handles the messages of the senders that wait now or arrive within
    // `timeoutMs` (0: only those waiting now), calling `handler` for each and
    // then releasing its sender. Returns how many messages were handled.
    int Dispatch(const std::function<void(const CopyDataMessage&)>& handler, int timeoutMs);

private:
    Window(int fd, std::string title) : fd_(fd), title_(std::move(title)) {}
    int fd_;
    std::string title_;
    uid_t otherUser_ = kNoOtherUser;
};

// True when a window of that title exists now and belongs to our own user or
// to `otherUser`.
bool FindWindow(const std::string& title, uid_t otherUser = kNoOtherUser);

// Sends one message to the window `title` and waits until its owner has
// handled it. Returns 0, or an errno value: ENOENT no such window, EACCES the
// window belongs to another user than ours or root, EMSGSIZE payload too large, ETIMEDOUT no
// acknowledgement within `timeoutMs`, or the failing socket call's error.
int SendCopyData(const std::string& title, uint32_t dwData, const void* data, size_t size,
                 int timeoutMs);

}  // namespace sys
