/*
 * Provides the file helpers behind names taken from logon fields. They check that a name is a
 * single path component, list entries, find an entry without regard to case, read whole files,
 * write files atomically and lock a directory. dir is joined to names by plain concatenation, so
 * it needs its trailing slash.
 */
#include "file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace mapi {

bool IsBareName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    if (name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

std::vector<std::string> ListNames(const std::string& dir, bool directories) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (!IsBareName(name)) continue;
        struct stat st {};
        // stat follows symbolic links, so a link to a regular file or a directory is listed as
        // one.
        if (::stat((dir + name).c_str(), &st) != 0) continue;
        if (directories ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool FindNameNoCase(const std::string& dir, const std::string& name, std::string* found) {
    if (!IsBareName(name)) return false;
    struct stat st {};
    // lstat finds the exact name, even a dangling link, before any scan of the directory.
    if (::lstat((dir + name).c_str(), &st) == 0) {
        *found = name;
        return true;
    }
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool hit = false;
    while (dirent* e = readdir(d)) {
        // When several entries differ only in case, the first one readdir returns is taken.
        if (strcasecmp(e->d_name, name.c_str()) == 0 && IsBareName(e->d_name)) {
            *found = e->d_name;
            hit = true;
            break;
        }
    }
    closedir(d);
    return hit;
}

bool WriteFileAtomically(const std::string& path, const std::string& text) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::random_device rd;
    // The leading dot keeps the temporary file out of ListNames, since IsBareName rejects it. The
    // pid and a random number keep concurrent writers apart.
    std::string temp = dir + ".tmp." + std::to_string(getpid()) + "." + std::to_string(rd());
    // O_EXCL makes open fail rather than reuse an existing file of that name.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // fsync comes before the rename, so the data is on disk before the rename makes it visible
    // under the real name.
    bool written = done == text.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return false;
    *text = s.str();
    return true;
}

DirLock::DirLock(const std::string& dir) {
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // flock blocks until the lock is free. On failure fd_ is reset to -1, so held() reports false.
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

DirLock::~DirLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace mapi
