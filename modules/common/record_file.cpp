/*
 * Appends records to an output file so that each write either lands whole or is cut back to where
 * it began. Begin marks the start offset and, once a line end is known, holds the record in a
 * memory stream. Commit converts the record's line ends to the file's, writes and flushes it, and
 * moves end_; on failure Discard truncates the file to start_. OpenBlock reads the file's tail to
 * adopt its line end, plan a trailer cut or a missing final line end, and PutPendingHeader applies
 * these before the first record.
 */
#include "record_file.h"

#include "durable_file.h"
#include "velcore.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// The text with each line end `lineEnd` (outside quoted fields for CsvRows);
// a CR of its own stays.
std::string WithLineEnds(const std::string& text, const std::string& lineEnd, RecordLines lines) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    bool quoted = false;
    for (const char c : text) {
        if (c == '"' && lines == RecordLines::CsvRows) quoted = !quoted;
        // A newline inside a quoted CSV field is field data and is kept unchanged.
        if (c != '\n' || quoted) {
            out += c;
            continue;
        }
        // A CRLF in the record becomes one lineEnd rather than CR plus lineEnd: "x\r\n" with
        // lineEnd "\n" gives "x\n".
        if (!out.empty() && out.back() == '\r') out.pop_back();
        out += lineEnd;
    }
    return out;
}

}  // namespace

bool RecordFile::Open(const std::string& path) {
    Close();
    path_ = path;
    // Append mode makes every write land at the file's end, whatever the stream position.
    file_.reset(std::fopen(path.c_str(), "ab"));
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

bool RecordFile::OpenBlock(const std::string& path, const std::string& header, HeaderMode headerMode,
                           const std::string& trailer) {
    if (!Open(path)) return false;
    // Only a non-empty file in Append mode skips the header; a new or empty file gets the header
    // written now.
    if (headerMode == HeaderMode::Append && end_ > 0) {
        FileTail tail;
        if (!ReadFileTail(path, trailer, tail)) {
            Close();
            return false;
        }
        // The trailer offset is only remembered here, so the file is left unchanged until
        // PutPendingHeader runs.
        pendingCut_ = trailer.empty() ? -1 : tail.trailerAt;
        // A cut at a trailer lands just after a line end, because ReadFileTail requires one before
        // it, so no line end is added then.
        if (pendingCut_ < 0) pendingHeader_ = tail.missingLineEnd;
        // Entries added to a file that was there end their lines as it does.
        lineEnd_ = tail.lineEnd;
        return true;
    }
    if (!header.empty() && !Put(header)) {
        Close();
        return false;
    }
    return true;
}

bool RecordFile::PutPendingHeader() {
    if (pendingCut_ >= 0) {
        // Flushing first keeps buffered bytes from landing past the new end after the truncate.
        if (!file_ || std::fflush(file_.get()) != 0 || ftruncate(fileno(file_.get()), pendingCut_) != 0) {
            LogFileError("cut the calendar's end off", path_, errno);
            return false;
        }
        end_ = pendingCut_;
        pendingCut_ = -1;
    }
    if (pendingHeader_.empty()) return true;
    if (!Put(pendingHeader_)) return false;
    pendingHeader_.clear();
    return true;
}

bool ReadFileTail(const std::string& path, const std::string& trailer, FileTail& tail) {
    tail = {};
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) {
        // A file that is not there yet has an empty tail: length 0, no trailer and no line end.
        if (errno == ENOENT) return true;
        LogFileError("read", path, errno);
        return false;
    }
    // White space after a trailer is a few line ends, not kilobytes.
    constexpr off_t kTailBytes = 4096;
    if (std::fseek(in.get(), 0, SEEK_END) != 0 || (tail.length = ftello(in.get())) < 0) {
        LogFileError("find the end of", path, errno);
        return false;
    }
    // Only the last 4096 bytes are read; for a 10000-byte file, reading starts at 5904.
    const off_t from = tail.length > kTailBytes ? tail.length - kTailBytes : 0;
    std::string text(kTailBytes, '\0');
    if (std::fseek(in.get(), from, SEEK_SET) != 0) {
        LogFileError("read", path, errno);
        return false;
    }
    text.resize(std::fread(text.data(), 1, text.size(), in.get()));
    // A short read means the length changed or the read failed, so the tail is not used.
    if (std::ferror(in.get()) || static_cast<off_t>(text.size()) != tail.length - from) {
        LogFileError("read", path, errno ? errno : EIO);
        return false;
    }
    if (!text.empty() && text.back() != '\n')
        tail.missingLineEnd = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const size_t lastEnd = text.rfind('\n');
    if (lastEnd != std::string::npos) tail.lineEnd = lastEnd > 0 && text[lastEnd - 1] == '\r' ? "\r\n" : "\n";
    if (trailer.empty()) return true;
    const size_t last = text.find_last_not_of(" \t\r\n");
    // Only white space may follow the trailer, and the trailer must fit in the text read.
    if (last == std::string::npos || last + 1 < trailer.size()) return true;
    const size_t at = last + 1 - trailer.size();
    if (strncasecmp(text.c_str() + at, trailer.c_str(), trailer.size()) != 0) return true;
    // The trailer must start a line; when it sits at the start of a longer file's window, that
    // cannot be told, so no trailer is taken.
    if ((at > 0 && text[at - 1] != '\n') || (at == 0 && from > 0)) return true;
    tail.trailerAt = from + static_cast<off_t>(at);
    return true;
}

void RecordFile::Begin() {
    if (!file_) return;
    // start_ is the file's end, the offset Discard cuts back to if this record fails.
    std::fseek(file_.get(), 0, SEEK_END);
    start_ = ftello(file_.get());
    if (record_) record_->Drop();
    // With no line end known, the record goes straight to the file, unconverted.
    if (lineEnd_.empty()) return;
    if (!record_) record_ = std::make_unique<HeldRecord>();
    // Without memory for it the record goes to the file as written.
    record_->stream = open_memstream(&record_->text, &record_->size);
}

bool RecordFile::HeldRecord::Take(std::string& out) {
    // Closing the memory stream finalizes text and size; only then can the buffer be read.
    const bool closed = std::fclose(stream) == 0;
    stream = nullptr;
    if (closed && text) out.assign(text, size);
    Drop();
    return closed;
}

void RecordFile::HeldRecord::Drop() {
    if (stream) std::fclose(stream);
    stream = nullptr;
    std::free(text);
    text = nullptr;
    size = 0;
}

bool RecordFile::Commit() {
    if (!file_) return false;
    bool held = true;
    // Only a record held in memory is converted and written here; otherwise its bytes already went
    // to the file.
    if (record_ && record_->stream) {
        std::string text;
        held = record_->Take(text);
        text = WithLineEnds(text, lineEnd_, recordLines_);
        if (held) std::fwrite(text.data(), 1, text.size(), file_.get());
    }
    if (held && !std::ferror(file_.get()) && std::fflush(file_.get()) == 0) {
        // end_ follows each committed record and gives the length at which the record ends.
        end_ = ftello(file_.get());
        return true;
    }
    com_Log("VL Error: cannot write to the output file %s, error %d", path_.c_str(), errno);
    Discard();
    return false;
}

bool RecordFile::Put(const std::string& text) {
    Begin();
    if (file_) std::fwrite(text.data(), 1, text.size(), Stream());
    return Commit();
}

// With no file open there is nothing to sync, which counts as success.
bool RecordFile::Sync() { return !file_ || SyncFile(file_.get(), path_); }

bool RecordFile::Close() {
    pendingHeader_.clear();
    pendingCut_ = -1;
    lineEnd_.clear();
    if (record_) record_->Drop();
    if (!file_) return true;
    return CloseFileSynced(file_.release(), path_);
}

// The stream may still hold part of a refused record in its buffer: it is
// given up, and the file reopened and cut back to where the record began.
void RecordFile::Discard() {
    if (record_) record_->Drop();
    if (!file_) return;
    DiscardFile(file_.release());
    // A negative start_ gives no offset to cut back to, so the file stays closed.
    if (start_ >= 0) {
        file_.reset(std::fopen(path_.c_str(), "r+b"));
        // The seek to the end leaves the reopened stream positioned for the next record.
        if (file_ && ftruncate(fileno(file_.get()), start_) == 0 && std::fseek(file_.get(), 0, SEEK_END) == 0) {
            end_ = start_;
            return;
        }
        file_.reset();
    }
    com_Log("VL Error: cannot cut the unfinished record off %s; nothing more is written to it", path_.c_str());
}
