// Named windows and copy-data messages between processes of one user.
//
// A window is a listening abstract Unix socket named "velmora/" + its title;
// it disappears with its process, however that process ends. A copy-data
// message travels as one datagram on its own connection, and the sender waits
// until the window's owner has handled it and acknowledged, as a sent window
// message waits for its handler. Both ends check that the other runs as the
// same user, since abstract names are visible to every user of the machine.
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
};

// True when a window of that title exists now.
bool FindWindow(const std::string& title);

// Sends one message to the window `title` and waits until its owner has
// handled it. Returns 0, or an errno value: ENOENT no such window, EACCES the
// window belongs to another user, EMSGSIZE payload too large, ETIMEDOUT no
// acknowledgement within `timeoutMs`, or the failing socket call's error.
int SendCopyData(const std::string& title, uint32_t dwData, const void* data, size_t size,
                 int timeoutMs);

}  // namespace sys
