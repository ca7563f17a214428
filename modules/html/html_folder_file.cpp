#include "html_folder_file.h"

#include "durable_file.h"
#include "html_stored_files.h"
#include "html_text.h"
#include "module.h"
#include "velcore.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr const char* kHeaderFormat = "<!-- KX %016ld -->\n";
constexpr long kHeaderSize = 29;  // the header line's bytes
constexpr const char* kMarkOpen = "<BR><!--";
constexpr const char* kMarkClose = "-->";

// Taken messages are synced every so many messages or bytes, and when the
// folder ends.
constexpr size_t kSyncEveryMessages = 16;
constexpr long kSyncEveryBytes = 4L << 20;

// Whether what `file` holds, read from its start, is shorter than a header
// line and could be its beginning: all a run wrote that ended while it
// created the file without a temporary name. The file is read again from its
// start afterwards.
bool IsHeaderStub(std::FILE* file) {
    char shape[kHeaderSize + 1];
    std::snprintf(shape, sizeof shape, kHeaderFormat, 0L);
    char bytes[kHeaderSize];
    const size_t n = std::fread(bytes, 1, sizeof bytes, file);
    const bool stub = !std::ferror(file) && n < static_cast<size_t>(kHeaderSize) &&
                      std::equal(bytes, bytes + n, shape, [](char got, char wanted) {
                          return wanted == '0' ? std::isdigit(static_cast<unsigned char>(got)) != 0
                                               : got == wanted;
                      });
    std::rewind(file);
    return stub;
}

// The durable length a header line gives, or -1.
long HeaderLength(const std::string& line) {
    long length = -1;
    if (line.size() != static_cast<size_t>(kHeaderSize) ||
        std::sscanf(line.c_str(), "<!-- KX %ld -->", &length) != 1)
        return -1;
    return length;
}

}  // namespace

std::string MarkedItem(const std::string& line, std::string_view head) {
    if (line.rfind(head, 0) != 0) return "";
    const size_t open = line.find(kMarkOpen);
    if (open == std::string::npos || line.find("<BR>") != open) return "";
    const size_t start = open + std::strlen(kMarkOpen);
    const size_t close = line.find(kMarkClose, start);
    return close == std::string::npos ? "" : line.substr(start, close - start);
}

bool IsFolderFileHeader(const std::string& line) { return HeaderLength(line) >= 0; }

std::string ItemMark(const std::string& item) {
    return item.empty() ? "" : "<!--" + item + kMarkClose;
}

bool FolderFile::Open(const std::string& path, std::unordered_set<std::string> paged) {
    path_ = path;
    held_ = std::move(paged);
    taken_.clear();
    linked_.clear();
    sinceSync_ = 0;
    file_ = std::fopen(path.c_str(), "r+");
    if (!file_) {
        if (errno != ENOENT) {
            LogFileError("open", path, errno);
            return false;
        }
        return Create();
    }
    if (IsHeaderStub(file_)) {
        // Left by an earlier version's run that ended while it created the
        // file: it holds no message, so it is made again.
        DiscardFile(file_);
        file_ = nullptr;
        com_Log("VL Warning: %s holds only the start of a folder file's header; it is made again",
                path.c_str());
        return Create();
    }
    // An earlier run's file: what lies beyond its durable length was never
    // reported written, and goes.
    char* line = nullptr;
    size_t cap = 0;
    ssize_t n = getline(&line, &cap, file_);
    const long length = n > 0 ? HeaderLength(std::string(line, static_cast<size_t>(n))) : -1;
    if (length < kHeaderSize) {
        std::free(line);
        DiscardFile(file_);
        file_ = nullptr;
        com_Log("VL Error: %s is not a folder file this module can continue; move it away",
                path.c_str());
        return false;
    }
    long at = n;
    while (at < length && (n = getline(&line, &cap, file_)) > 0) {
        if (at + n > length) break;  // not within the durable length
        at += n;
        const std::string item = MarkedItem(std::string(line, static_cast<size_t>(n)), kBlockHead);
        if (!item.empty()) held_.insert(item);
    }
    std::free(line);
    if (std::ferror(file_)) {
        // Nothing is cut from a file that could not be read.
        LogFileError("read", path, errno);
        DiscardFile(file_);
        file_ = nullptr;
        return false;
    }
    durable_ = at;
    CutBack(durable_);
    return file_ != nullptr;
}

// The header is written and synced under a temporary name and only then given
// the folder file's name, so that a job that dies at any point never leaves a
// folder file without its header.
bool FolderFile::Create() {
    const std::string path = path_;
    const std::string temporary = TemporaryNameFor(path);
    path_ = temporary;
    file_ = std::fopen(temporary.c_str(), "w+");
    if (!file_) {
        LogFileError("create", temporary, errno);
        path_ = path;
        return false;
    }
    durable_ = kHeaderSize;
    bool created = WriteHeader(durable_) && std::fseek(file_, 0, SEEK_END) == 0;
    if (created && std::rename(temporary.c_str(), path.c_str()) != 0) {
        LogFileError("rename a temporary file onto", path, errno);
        created = false;
    }
    path_ = path;
    if (created && SyncDirectoryOf(path)) return true;
    DiscardFile(file_);
    file_ = nullptr;
    std::remove(created ? path.c_str() : temporary.c_str());
    return false;
}

bool FolderFile::Holds(const std::string& item) const {
    return !item.empty() &&
           (held_.count(item) || std::find(taken_.begin(), taken_.end(), item) != taken_.end());
}

void FolderFile::BeginBlock() { blockStart_ = file_ ? std::ftell(file_) : 0; }

bool FolderFile::EndBlock(const std::string& item, const std::vector<std::string>& linked) {
    if (!file_) return false;
    errno = 0;
    const bool failedBefore = std::ferror(file_) != 0;
    if (std::fflush(file_) != 0 || failedBefore) {
        LogFileError("write", path_, errno ? errno : EIO);
        CutBack(blockStart_);
        return false;
    }
    sinceSync_ += std::ftell(file_) - blockStart_;
    taken_.push_back(item);
    linked_.insert(linked_.end(), linked.begin(), linked.end());
    return true;
}

void FolderFile::AbandonBlock() {
    if (file_) CutBack(blockStart_);
}

bool FolderFile::SyncDue() const {
    return taken_.size() >= kSyncEveryMessages || sinceSync_ >= kSyncEveryBytes;
}

bool FolderFile::Sync() {
    if (!file_) return taken_.empty();
    if (taken_.empty() && sinceSync_ == 0) return true;
    const long length = std::ftell(file_);
    // The header counts the blocks only once the names of what they link to
    // last.
    if (!SyncDirectoriesOf(linked_) || !SyncFile(file_, path_) || !WriteHeader(length)) {
        CutBack(durable_);
        LoseTaken();
        com_TargetFlushed(1);
        return false;
    }
    durable_ = length;
    // velcore records the synced items now and gives none of them again in
    // this run, so they are not kept: memory stays flat however many
    // messages the folder has.
    taken_.clear();
    linked_.clear();
    sinceSync_ = 0;
    com_TargetFlushed(0);
    return true;
}

// The files of lost blocks go too: the items convert again on the re-run,
// which would otherwise find their names taken and store second copies.
void FolderFile::LoseTaken() {
    RemoveFiles(linked_);
    taken_.clear();
    linked_.clear();
    sinceSync_ = 0;
}

bool FolderFile::Close() {
    if (!file_) return true;
    bool ok = Sync();
    if (std::fclose(file_) != 0 && ok) {
        LogFileError("close", path_, errno);
        ok = false;
    }
    file_ = nullptr;
    return ok;
}

// The header is rewritten in place once the bytes it counts are synced, and
// synced itself: a crash leaves the old length or the new one.
bool FolderFile::WriteHeader(long length) {
    char header[kHeaderSize + 1];
    std::snprintf(header, sizeof header, kHeaderFormat, length);
    std::fflush(file_);
    if (pwrite(fileno(file_), header, kHeaderSize, 0) != kHeaderSize) {
        LogFileError("write", path_, errno ? errno : ENOSPC);
        return false;
    }
    if (fdatasync(fileno(file_)) != 0) {
        LogFileError("sync", path_, errno);
        return false;
    }
    return true;
}

// Cuts the file back to `length` and reopens it there: the stream may still
// hold bytes it could not write.
void FolderFile::CutBack(long length) {
    DiscardFile(file_);
    file_ = nullptr;
    if (truncate(path_.c_str(), length) != 0) LogFileError("cut back", path_, errno);
    file_ = std::fopen(path_.c_str(), "r+");
    if (!file_) {
        LogFileError("reopen", path_, errno);
        return;
    }
    std::fseek(file_, 0, SEEK_END);
}
