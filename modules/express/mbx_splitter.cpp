#include "mbx_splitter.h"

#include "velcore.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr size_t kMbxHeaderBytes = 100;  // when the file begins "JMF6"
constexpr size_t kSeparatorBytes = 6;    // "From -"
constexpr size_t kMbxChunk = 1 << 16;

// Reads a file line by line in pieces, so a line of any length streams
// through; at each line start the first bytes can be looked at.
class LineStream {
public:
    explicit LineStream(FILE* in) : in_(in), buffer_(kMbxChunk) {}

    // Skips the header when there is one; false on a read failure.
    bool SkipHeader(bool& hadHeader) {
        if (!Fill(kMbxHeaderBytes)) return false;
        hadHeader = end_ >= 4 && std::memcmp(buffer_.data(), "JMF6", 4) == 0;
        if (hadHeader) at_ = std::min(end_, kMbxHeaderBytes);
        return true;
    }

    bool AtEnd() { return Fill(1) && at_ == end_; }
    // Bytes of the file passed so far (meaningful right after SkipHeader).
    size_t Offset() const { return at_; }
    bool Failed() const { return failed_; }

    // Whether the line starting here begins "From -", in any case.
    bool AtSeparator() {
        if (!Fill(kSeparatorBytes) || end_ - at_ < kSeparatorBytes) return false;
        return strncasecmp(buffer_.data() + at_, "From -", kSeparatorBytes) == 0;
    }

    // Hands the bytes of the line starting here, its end included, to
    // write(bytes, length), which answers false to stop.
    template <typename Write>
    bool CopyLine(Write&& write) {
        for (;;) {
            if (at_ == end_ && !Fill(1)) return false;
            if (at_ == end_) return true;
            const char* from = buffer_.data() + at_;
            const void* newline = std::memchr(from, '\n', end_ - at_);
            const size_t length = newline ? static_cast<const char*>(newline) - from + 1 : end_ - at_;
            at_ += length;
            if (!write(from, length)) return false;
            if (newline) return true;
        }
    }

private:
    // Makes at least want bytes available from at_ unless the file ends
    // first; false on a read failure.
    bool Fill(size_t want) {
        if (end_ - at_ >= want || eof_) return !failed_;
        std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
        end_ -= at_;
        at_ = 0;
        while (end_ < want && !eof_) {
            const size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, in_);
            end_ += got;
            if (got == 0) {
                eof_ = true;
                failed_ = std::ferror(in_) != 0;
            }
        }
        return !failed_;
    }

    FILE* in_;
    std::vector<char> buffer_;
    size_t at_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};

InputFile OpenMbx(const std::string& path) {
    InputFile in = OpenInputFile(path);
    if (!in) com_Log("VL Error: fopen failure %d on file: %s", errno, path.c_str());
    return in;
}

}  // namespace

StoreRead ReadMbxMessages(const std::string& path, const std::string& messageFile, const StoreMessageHandler& take) {
    auto in = OpenMbx(path);
    if (!in) return StoreRead::kCannotOpen;
    LineStream lines(in.get());
    bool hadHeader = false;
    bool readFine = lines.SkipHeader(hadHeader);
    if (readFine && hadHeader && lines.Offset() < kMbxHeaderBytes)
        com_Log("VL Error: %s ends inside its %zu-byte header; the messages it held cannot be read", path.c_str(),
                kMbxHeaderBytes);
    if (readFine && !hadHeader && lines.AtSeparator()) readFine = lines.CopyLine([](const char*, size_t) { return true; });
    MessageFileWriter out(messageFile);
    while (readFine && !lines.AtEnd()) {
        if (!out.Open()) return StoreRead::kCannotWrite;
        const auto write = [&out](const char* bytes, size_t length) { return out.Write(bytes, length); };
        // The message's first line is written whatever it begins with: it is
        // the separator, or the first line of a file that has none.
        readFine = lines.CopyLine(write);
        while (readFine && !lines.AtEnd() && !lines.AtSeparator()) readFine = lines.CopyLine(write);
        if (!out.Close()) return StoreRead::kCannotWrite;
        if (!take(messageFile, StoreItem::kWhole)) return StoreRead::kStopped;
    }
    if (lines.Failed()) com_Log("VL Warning: read failure on file %s; the messages read before it are kept", path.c_str());
    return StoreRead::kDone;
}

int CountMbxMessages(const std::string& path) {
    auto in = OpenMbx(path);
    if (!in) return 0;
    LineStream lines(in.get());
    bool hadHeader = false;
    int count = 0;
    if (!lines.SkipHeader(hadHeader)) return 0;
    if (hadHeader && lines.Offset() < kMbxHeaderBytes) return 1;  // what it held cannot be read
    while (!lines.AtEnd()) {
        if (lines.AtSeparator()) ++count;
        if (!lines.CopyLine([](const char*, size_t) { return true; })) break;
    }
    return count;
}
