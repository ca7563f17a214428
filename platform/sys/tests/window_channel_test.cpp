/*
 * Exercises the window channel within one process and across forked children. It covers delivery
 * of payload, number and sender pid, and checks that the sender returns only after the handler has
 * run. It also covers errno results for send failures, name clashes and over-long names, and shows
 * that a window vanishes with its process. Run as root, it shows senders and owners under other
 * uids being accepted or refused by the peer-user rule.
 */
#include "window_channel.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pwd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

std::string UniqueTitle(const char* what) {
    return std::string("test ") + what + " " + std::to_string(getpid());
}

TEST(WindowChannel, MessageArrivesAndTheSenderWaitsForTheHandler) {
    int error = 0;
    auto window = sys::Window::Create(UniqueTitle("roundtrip"), &error);
    ASSERT_TRUE(window) << error;
    EXPECT_TRUE(sys::FindWindow(window->Title()));

    std::atomic<bool> handled{false};
    std::atomic<int> sendResult{-1};
    std::atomic<bool> handledBeforeReturn{false};
    const std::string payload(564, 'x');
    // The send runs on its own thread because it blocks until this thread's Dispatch has handled
    // and acknowledged the message.
    std::thread sender([&] {
        sendResult = sys::SendCopyData(window->Title(), sys::WM_COPYDATA, payload.data(),
                                       payload.size(), 5000);
        handledBeforeReturn = handled.load();
    });
    // A probe by FindWindow is not a message.
    EXPECT_TRUE(sys::FindWindow(window->Title()));
    int count = 0;
    // Up to 50 rounds of 100 ms each, stopping once a Dispatch call reports a handled message.
    for (int i = 0; i < 50 && count == 0; ++i)
        count = window->Dispatch(
            [&](const sys::CopyDataMessage& m) {
                EXPECT_EQ(m.dwData, sys::WM_COPYDATA);
                EXPECT_EQ(std::string(m.bytes.begin(), m.bytes.end()), payload);
                EXPECT_EQ(m.senderPid, getpid());
                // The delay means a sender that returned before the acknowledgement would still
                // see handled as false.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                handled = true;
            },
            100);
    sender.join();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(sendResult, 0);
    EXPECT_TRUE(handledBeforeReturn) << "SendCopyData returned before the handler ran";
}

TEST(WindowChannel, SendFailures) {
    // With no listener the connect is refused, and SendCopyData reports that as ENOENT.
    EXPECT_EQ(sys::SendCopyData(UniqueTitle("nobody"), 1, "x", 1, 200), ENOENT);
    EXPECT_FALSE(sys::FindWindow(UniqueTitle("nobody")));

    auto window = sys::Window::Create(UniqueTitle("silent"), nullptr);
    ASSERT_TRUE(window);
    std::string big(sys::kMaxCopyData + 1, 'x');
    EXPECT_EQ(sys::SendCopyData(window->Title(), 1, big.data(), big.size(), 200), EMSGSIZE);
    // Nobody dispatches: the sender gives up after its timeout.
    EXPECT_EQ(sys::SendCopyData(window->Title(), 1, "x", 1, 100), ETIMEDOUT);
}

TEST(WindowChannel, NamesAreUniqueAndBounded) {
    int error = 0;
    auto first = sys::Window::Create(UniqueTitle("twice"), &error);
    ASSERT_TRUE(first);
    EXPECT_FALSE(sys::Window::Create(UniqueTitle("twice"), &error));
    EXPECT_EQ(error, EADDRINUSE);
    // Two hundred characters plus the name prefix do not fit in sun_path, so WindowAddress rejects
    // the title.
    EXPECT_FALSE(sys::Window::Create(std::string(200, 'n'), &error));
    EXPECT_EQ(error, ENAMETOOLONG);
    // Closing the socket frees the abstract name at once, so the title is no longer found and can
    // be taken again.
    first.reset();
    EXPECT_FALSE(sys::FindWindow(UniqueTitle("twice")));
    EXPECT_TRUE(sys::Window::Create(UniqueTitle("twice"), &error));
}

TEST(WindowChannel, AKilledProcessLeavesNoWindow) {
    const std::string title = UniqueTitle("killed");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto window = sys::Window::Create(title, nullptr);
        const char c = window ? 1 : 0;
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 1);
    EXPECT_TRUE(sys::FindWindow(title));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The kernel closes the killed child's socket, and an abstract name leaves no file behind.
    EXPECT_FALSE(sys::FindWindow(title));
    close(ready[0]);
    close(ready[1]);
}

TEST(WindowChannel, PeerUserRule) {
    struct Case {
        uid_t peer, self, other;
        bool allowed;
    } cases[] = {
        {1000, 1000, sys::kNoOtherUser, true},
        {1001, 1000, sys::kNoOtherUser, false},
        {0, 1000, sys::kNoOtherUser, false},
        {65534, 0, 65534, true},
        {0, 0, 65534, true},
        {1001, 0, 65534, false},
        {sys::kNoOtherUser, 0, sys::kNoOtherUser, false},
    };
    // Take {0, 1000, kNoOtherUser}: root is neither the window's own user nor a named one, so it
    // is refused. The last case is refused because kNoOtherUser as otherUser names nobody, even
    // when the peer carries that same value.
    for (const Case& c : cases)
        EXPECT_EQ(sys::PeerUserAllowed(c.peer, c.self, c.other), c.allowed)
            << c.peer << " to " << c.self << " with " << c.other;
}

// Starts a child that runs `body` as user `uid` and exits with its result.
// Reports on `ready` once it has switched users.
template <class Body>
pid_t StartAs(uid_t uid, Body body) {
    const pid_t child = fork();
    if (child == 0) {
        // The group is changed first, since after setuid the child could no longer change it; exit
        // code 126 marks a failed switch.
        if (setgid(65534) != 0 || setuid(uid) != 0) _exit(126);
        _exit(body());
    }
    return child;
}

int ExitCodeOf(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Run as root: real processes of other users on both ends.
TEST(WindowChannel, OtherUsersAsRoot) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run processes as other users";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_TRUE(nobody);
    const uid_t jobUser = nobody->pw_uid, stranger = jobUser - 1;

    // The monitor hears the user it names, not a third one.
    auto monitor = sys::Window::Create(UniqueTitle("monitor"), nullptr);
    ASSERT_TRUE(monitor);
    monitor->AllowUser(jobUser);
    const auto send = [&] { return sys::SendCopyData(monitor->Title(), 7, "job", 3, 3000); };
    for (const uid_t sender : {jobUser, stranger}) {
        const pid_t child = StartAs(sender, send);
        int handled = 0;
        for (int i = 0; i < 20 && handled == 0; ++i)
            handled = monitor->Dispatch([](const sys::CopyDataMessage&) {}, 50);
        const int result = ExitCodeOf(child);
        // The monitor closes the stranger's connection without reading it, so no handler call is
        // counted. The stranger's send then fails with an errno, and the child exits nonzero.
        EXPECT_EQ(handled, sender == jobUser ? 1 : 0) << "sender " << sender;
        EXPECT_EQ(result == 0, sender == jobUser) << "sender " << sender << ": " << result;
    }

    // A job's window is found only when it belongs to the user named, and a
    // job does not talk to a window of a third user.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string jobTitle = UniqueTitle("job");
    const pid_t job = StartAs(jobUser, [&] {
        auto window = sys::Window::Create(jobTitle, nullptr);
        const char c = window ? 1 : 0;
        (void)!write(ready[1], &c, 1);
        pause();
        return 0;
    });
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 1);
    // The test runs as root and the job as jobUser, so the window is found only when jobUser is
    // passed as the other user.
    EXPECT_FALSE(sys::FindWindow(jobTitle));
    EXPECT_FALSE(sys::FindWindow(jobTitle, stranger));
    EXPECT_TRUE(sys::FindWindow(jobTitle, jobUser));
    EXPECT_EQ(ExitCodeOf(StartAs(stranger, [&] { return sys::SendCopyData(jobTitle, 1, "x", 1, 500); })),
              EACCES);
    kill(job, SIGKILL);
    waitpid(job, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
