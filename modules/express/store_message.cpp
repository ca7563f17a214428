#include "store_message.h"

#include "velcore.h"

#include <cerrno>
#include <cstring>

MessageFileWriter::~MessageFileWriter() {
    if (out_) std::fclose(out_);
}

bool MessageFileWriter::Open() {
    if (out_) std::fclose(out_);
    failed_ = false;
    // A fresh file each time: truncating the last message's file instead
    // makes the file system write it out at every close (ext4's
    // auto_da_alloc), which costs a disk wait per message.
    if (std::remove(path_.c_str()) != 0 && errno != ENOENT) {
        com_Log("VL Warning: unable to remove %s, error %d", path_.c_str(), errno);
        return false;
    }
    out_ = std::fopen(path_.c_str(), "wb");
    if (!out_) com_Log("VL Warning: unable to open %s", path_.c_str());
    return out_ != nullptr;
}

bool MessageFileWriter::Write(const char* bytes, size_t length) {
    if (!out_ || failed_) return false;
    if (length != 0 && std::fwrite(bytes, 1, length, out_) != length) {
        com_Log("VL Error: write failure %d on file: %s", errno, path_.c_str());
        failed_ = true;
    }
    return !failed_;
}

bool MessageFileWriter::Close() {
    if (!out_) return false;
    const bool flushed = std::fflush(out_) == 0;
    const bool closed = std::fclose(out_) == 0;
    out_ = nullptr;
    if (!failed_ && (!flushed || !closed)) {
        com_Log("VL Error: write failure %d on file: %s", errno, path_.c_str());
        failed_ = true;
    }
    return !failed_;
}
