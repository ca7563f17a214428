#include "file_replace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Failure(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

std::string ReplaceFile(const std::string& path, std::string_view content, mode_t mode) {
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return Failure("cannot create a temporary file for", path);
    // mkstemp creates 0600, so a file that holds passwords is never readable
    // by others, not even for a moment.
    std::string problem;
    if (::fchmod(fd, mode) != 0)
        problem = Failure("cannot set the mode of", temporary);
    else if (!WriteAll(fd, content) || ::fsync(fd) != 0)
        problem = Failure("cannot write", temporary);
    if (::close(fd) != 0 && problem.empty()) problem = Failure("cannot write", temporary);
    if (problem.empty() && std::rename(temporary.c_str(), path.c_str()) != 0)
        problem = Failure("cannot replace", path);
    if (!problem.empty()) ::unlink(temporary.c_str());
    return problem;
}
