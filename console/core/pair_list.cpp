/*
 * Writes the pair list through a file descriptor and gathers the lines in pending_, writing them
 * out each time they reach 64 KiB. failed_ is sticky: once it is set, Add and Close report
 * failure. WritePairList creates the file, adds one line per source and closes it, and it returns
 * the match count only when every step succeeded.
 */
#include "pair_list.h"

#include "delimited_file.h"
#include "text_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Lines are gathered and written in blocks of about this many bytes.
constexpr size_t kBlock = 64 * 1024;

}  // namespace

PairListWriter::~PairListWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool PairListWriter::Create(const std::string& path) {
    // A second Create on an open writer is refused, and so is a removal that fails for any reason
    // but a missing file; O_EXCL with O_NOFOLLOW makes the open fail if something appears at the
    // name again.
    if (fd_ >= 0 || (std::remove(path.c_str()) != 0 && errno != ENOENT)) return false;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    failed_ = fd_ < 0;
    return !failed_;
}

bool PairListWriter::Add(std::string_view sourceLogon, std::string_view targetLogon) {
    if (failed_ || fd_ < 0) return false;
    pending_ += DelimitedField(sourceLogon);
    pending_ += ';';
    pending_ += DelimitedField(targetLogon);
    pending_ += '\n';
    // A flush happens once pending_ holds 65536 bytes or more.
    return pending_.size() < kBlock || Flush();
}

bool PairListWriter::Flush() {
    if (!failed_ && !velcore::WriteAll(fd_, pending_)) failed_ = true;
    // pending_ is emptied even after a failed write.
    pending_.clear();
    return !failed_;
}

bool PairListWriter::Close() {
    if (fd_ < 0) return false;
    const bool flushed = Flush();
    // The descriptor is closed even when the flush failed, so it is never kept open.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return flushed && closed;
}

std::optional<size_t> WritePairList(const std::string& path, const std::vector<UserRecord>& sources,
                                    const std::vector<UserRecord>& targets,
                                    const std::vector<std::optional<size_t>>& matches) {
    PairListWriter pairs;
    bool written = pairs.Create(path);
    size_t matched = 0;
    for (size_t s = 0; s < sources.size() && written; ++s) {
        // matches is indexed by source, so it needs at least as many entries as sources.
        if (matches[s]) ++matched;
        written = pairs.Add(sources[s].logon, matches[s] ? std::string_view(targets[*matches[s]].logon) : "");
    }
    // Close runs even after a failed Add, so the descriptor is released either way.
    if (!pairs.Close() || !written) return std::nullopt;
    return matched;
}
