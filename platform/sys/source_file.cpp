/*
 * Classifies a path with stat, which follows links: empty for a regular file, the strerror text
 * when stat fails, or a phrase naming what stands there instead.
 */
#include "source_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace sys {

std::string NotARegularFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "a directory, not a file";
    if (S_ISFIFO(st.st_mode)) return "a FIFO, not a file";
    if (S_ISSOCK(st.st_mode)) return "a socket, not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a file";
    return "not a regular file";
}

}  // namespace sys
