// Any bytes as a mailbox listing: the UTF-16 line reader and the user list
// writer must neither crash nor read out of bounds.
#include "user_list.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char path[] = "/tmp/user-list-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (written) WriteUserList(path, "/dev/null");
    unlink(path);
    return 0;
}
