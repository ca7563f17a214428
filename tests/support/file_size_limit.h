// Runs a step of a test as a full disk would let it: files of this process
// may not grow past a size (RLIMIT_FSIZE), and a write beyond it fails with
// EFBIG instead of raising SIGXFSZ. The limit and the signal's handler are
// put back afterwards.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <utility>

namespace velmora::testing {

// Puts back the limit and the handler a step ran without.
class FileSizeLimitUndo {
public:
    FileSizeLimitUndo(const rlimit& limit, void (*handler)(int)) : limit_(limit), handler_(handler) {}
    ~FileSizeLimitUndo() {
        setrlimit(RLIMIT_FSIZE, &limit_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimitUndo(const FileSizeLimitUndo&) = delete;
    FileSizeLimitUndo& operator=(const FileSizeLimitUndo&) = delete;

private:
    rlimit limit_;
    void (*handler_)(int);
};

template <typename Step>
auto UnderFileSizeLimit(rlim_t bytes, Step&& step) {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const FileSizeLimitUndo undo(saved, std::signal(SIGXFSZ, SIG_IGN));
    const rlimit limited{bytes, saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limited);
    return std::forward<Step>(step)();
}

}  // namespace velmora::testing
