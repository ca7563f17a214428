// Part files: sizes 64-bit inside the codec, clamped where the record keeps
// 32 bits, and writes that are checked.
#include "reader_steps.h"

#include "codec_options.h"
#include "velcore.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

void SetPartLen(mdat_part* Part, long long Size) {
    if (Size > INT_MAX) {
        com_Log("VL Warning: part \"%s\" has %lld bytes; its size is recorded as %d", Part->PartName, Size, INT_MAX);
        Size = INT_MAX;
    }
    Part->Len = Size < 0 ? 0 : static_cast<int>(Size);
}

long long PartFileSize(const char* Path) {
    struct stat info {};
    if (stat(Path, &info) != 0) return -1;
    return static_cast<long long>(info.st_size);
}

namespace {

// Part files are written one at a time, and most are small: the one being
// written uses this buffer, so that the stream neither allocates one nor asks
// the file system (fstat) what size it should be. A file opened while the
// buffer is taken gets a buffer of its own, as does every file after one was
// closed without ClosePartFile.
struct PartBuffer {
    FILE* user = nullptr;
    char bytes[BUFSIZ];
};
thread_local PartBuffer gPartBuffer;

}  // namespace

bool ClosePartFile(FILE* File, const char* Path) {
    const bool failed = std::ferror(File) != 0;
    const bool closed = std::fclose(File) == 0;
    if (gPartBuffer.user == File) gPartBuffer.user = nullptr;
    if (closed && !failed) return true;
    com_Log("VL Error: cannot write msg part %s: %s", Path, std::strerror(errno));
    gPartLost = 1;
    return false;
}

FILE* OpenPartFile(const std::string& Path) {
    FILE* file = std::fopen(Path.c_str(), "wb");
    if (file) {
        if (!gPartBuffer.user && std::setvbuf(file, gPartBuffer.bytes, _IOFBF, sizeof gPartBuffer.bytes) == 0)
            gPartBuffer.user = file;
        return file;
    }
    com_Log("VL Error: cannot create msg part %s: %s", Path.c_str(), std::strerror(errno));
    gPartLost = 1;
    return nullptr;
}

// Both files lie in the work directory. The two names swap their files in
// one step and the old bytes leave with the temporary name, so a part keeps
// its old bytes or takes the new ones, and a kill leaves at most the
// temporary file behind. Swapping instead of renaming over the part file
// matters on ext4: a rename onto an existing file makes the kernel write the
// new file's data out before the rename completes (auto_da_alloc), a
// blocking wait for every part rewritten. A file system that cannot swap
// (or a part file that is gone) gets the plain rename.
bool ReplacePartFile(const std::string& From, const std::string& To) {
    if (renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_EXCHANGE) == 0) {
        if (std::remove(From.c_str()) != 0)
            com_Log("VL Warning: cannot remove %s, errno=%d", From.c_str(), errno);
        return true;
    }
    if (std::rename(From.c_str(), To.c_str()) == 0) return true;
    com_Log("VL Error: cannot move %s to part file %s, errno=%d", From.c_str(), To.c_str(), errno);
    return false;
}
