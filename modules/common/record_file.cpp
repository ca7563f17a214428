#include "record_file.h"

#include "durable_file.h"
#include "velcore.h"

#include <unistd.h>

#include <cerrno>

bool RecordFile::Open(const std::string& path, const char* mode) {
    Close();
    path_ = path;
    file_.reset(std::fopen(path.c_str(), mode));
    if (!file_) {
        com_Log("VL Error: Unable to open output file %s", path.c_str());
        return false;
    }
    // The length is where the first record starts and what the key file
    // names: a file whose end cannot be found takes nothing.
    if (std::fseek(file_.get(), 0, SEEK_END) != 0 || (end_ = ftello(file_.get())) < 0) {
        LogFileError("find the end of", path, errno);
        file_.reset();
        return false;
    }
    return true;
}

bool RecordFile::OpenBlock(const std::string& path, const std::string& header, HeaderMode headerMode) {
    if (!Open(path)) return false;
    if (headerMode == HeaderMode::BeforeFirstRecord) pendingHeader_ = header;
    if (headerMode == HeaderMode::Now && !header.empty() && !Put(header)) {
        Close();
        return false;
    }
    return true;
}

bool RecordFile::PutPendingHeader() {
    if (pendingHeader_.empty()) return true;
    if (!Put(pendingHeader_)) return false;
    pendingHeader_.clear();
    return true;
}

void RecordFile::Begin() {
    if (!file_) return;
    std::fseek(file_.get(), 0, SEEK_END);
    start_ = ftello(file_.get());
}

bool RecordFile::Commit() {
    if (!file_) return false;
    if (!std::ferror(file_.get()) && std::fflush(file_.get()) == 0) {
        end_ = ftello(file_.get());
        return true;
    }
    com_Log("VL Error: cannot write to the output file %s, error %d", path_.c_str(), errno);
    Discard();
    return false;
}

bool RecordFile::Put(const std::string& text) {
    Begin();
    if (file_) std::fwrite(text.data(), 1, text.size(), file_.get());
    return Commit();
}

bool RecordFile::Sync() { return !file_ || SyncFile(file_.get(), path_); }

bool RecordFile::Close() {
    pendingHeader_.clear();
    if (!file_) return true;
    return CloseFileSynced(file_.release(), path_);
}

// The stream may still hold part of a refused record in its buffer: it is
// given up, and the file reopened and cut back to where the record began.
void RecordFile::Discard() {
    if (!file_) return;
    DiscardFile(file_.release());
    if (start_ >= 0) {
        file_.reset(std::fopen(path_.c_str(), "r+b"));
        if (file_ && ftruncate(fileno(file_.get()), start_) == 0 && std::fseek(file_.get(), 0, SEEK_END) == 0) {
            end_ = start_;
            return;
        }
        file_.reset();
    }
    com_Log("VL Error: cannot cut the unfinished record off %s; nothing more is written to it", path_.c_str());
}
