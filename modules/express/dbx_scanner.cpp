#include "dbx_scanner.h"

#include "velcore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kDbxHeaderBytes = 16;
constexpr size_t kDataBytes = 512;
constexpr size_t kWindow = 32;  // a header and the start of its data
constexpr size_t kLook = kDbxHeaderBytes + kDataBytes;  // a header and all its data
constexpr size_t kDbxChunk = 1 << 20;
// A header field name longer than this is taken for text, not a header.
constexpr size_t kFieldNameMax = 76;

// The texts a message's first data bytes usually begin with, compared as they stand.
constexpr const char* kMessageStarts[] = {
    "From: ", "Reply-", "Date: ", "Deliv", "Status", "Return-", "Received: ", "from ", "Subject: ",
    "Message-", "X-", "Path: ", "Sender: ", "Envelope-to: ", "Content-Type: ", "To: ", "From ",
};

uint32_t Le32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool BeginsMessage(const unsigned char* data, size_t length) {
    for (const char* text : kMessageStarts) {
        const size_t n = std::strlen(text);
        if (n <= length && std::memcmp(data, text, n) == 0) return true;
    }
    return false;
}

// Whether data begins with a header line: a field name (a letter, then
// letters, digits, '-' or '_'), a colon, and a value that holds more than
// blanks and no control bytes, up to the line's end in what was read.
bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsFieldNameByte(unsigned char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

bool BeginsHeaderLine(const unsigned char* data, size_t length) {
    if (length == 0 || !IsAsciiLetter(data[0])) return false;
    size_t at = 1;
    while (at < length && at < kFieldNameMax && IsFieldNameByte(data[at])) ++at;
    if (at >= length || data[at] != ':') return false;
    bool value = false;
    for (++at; at < length && data[at] != '\n'; ++at) {
        if (data[at] < ' ' && data[at] != '\t' && data[at] != '\r') return false;
        value = value || data[at] > ' ';
    }
    return value;
}

// The bytes before a message's first header line that are no part of the
// message: a UTF-8 byte-order mark and blank lines, which some programs put
// before the headers.
size_t LeadingNoise(const unsigned char* data, size_t length) {
    size_t at = length >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (at < length && (data[at] == '\r' || data[at] == '\n')) ++at;
    return at;
}

// A message database begins with the file magic and the class id of message
// databases, and lists its messages' count at 0xC4.
constexpr unsigned char kMessageDbSignature[] = {0xCF, 0xAD, 0x12, 0xFE, 0xC5, 0xFD, 0x74, 0x6F};
constexpr size_t kListedCountAt = 0xC4;

// The messages the file's header lists: -1 when the file does not begin as
// a message database; 1 (one that cannot be read, at least) when it ends
// inside the header.
long long ListedMessages(FILE* in, uint64_t size) {
    unsigned char head[kListedCountAt + 4];
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size, sizeof head));
    if (fseeko(in, 0, SEEK_SET) != 0 || std::fread(head, 1, want, in) != want) return -1;
    if (want < sizeof kMessageDbSignature || std::memcmp(head, kMessageDbSignature, sizeof kMessageDbSignature) != 0)
        return -1;
    return want < sizeof head ? 1 : Le32(head + kListedCountAt);
}

// Opens path and scans it; null (with the warning logged) when it does not open.
InputFile OpenAndScan(const std::string& path, DbxSegmentTable& table) {
    com_Log("debug: starting ParseDBX of %s", path.c_str());
    InputFile in = OpenInputFile(path);
    struct stat st {};
    if (!in || fstat(fileno(in.get()), &st) != 0) {
        com_Log("VL Warning: Cannot open input file");  // the caller has logged the file's name
        return nullptr;
    }
    if (!table.Scan(in.get(), static_cast<uint64_t>(st.st_size)))
        com_Log("VL Warning: read failure %d on file %s; the blocks found before it are kept", errno, path.c_str());
    return in;
}

}  // namespace

void DbxSegmentTable::Add(uint64_t offset, const unsigned char* window, size_t dataBytes) {
    const unsigned char* data = window + kDbxHeaderBytes;
    const size_t lead = LeadingNoise(data, dataBytes);
    DbxSegment segment{offset,
                       Le32(window),
                       Le32(window + 12),
                       static_cast<uint16_t>(std::min<uint32_t>(Le32(window + 8), kDataBytes)),
                       false,
                       false,
                       BeginsMessage(data, std::min(dataBytes, kWindow - kDbxHeaderBytes)),
                       BeginsHeaderLine(data + lead, dataBytes - lead),
                       false,
                       static_cast<uint16_t>(lead)};
    const size_t index = segments_.size();
    segments_.push_back(segment);
    // Two blocks may claim one offset (a header-like run inside message
    // text); the one that really lies there is the block a chain means.
    auto [it, added] = bySelf_.try_emplace(segment.self, index);
    if (!added && segments_[it->second].offset != segment.self && offset == segment.self) it->second = index;
}

bool DbxSegmentTable::Scan(FILE* in, uint64_t size) {
    segments_.clear();
    bySelf_.clear();
    starts_ = 0;
    size_ = size;
    // Sized for the file when it is small: a fresh buffer is cleared whole.
    std::vector<unsigned char> buffer(static_cast<size_t>(std::min<uint64_t>(size, kDbxChunk)) + kLook);
    size_t held = 0;    // bytes in buffer
    uint64_t base = 0;  // file offset of buffer[0]
    for (;;) {
        const size_t got = std::fread(buffer.data() + held, 1, buffer.size() - held, in);
        held += got;
        // A block's whole data is looked at before it is judged, except
        // where the file ends first.
        const bool end = got == 0;
        size_t at = 0;
        for (; at + kWindow <= held && (end || at + kLook <= held); ++at) {
            const unsigned char* window = buffer.data() + at;
            if (Le32(window + 4) != kDataBytes) continue;
            // A full block or a last one; or, whatever its "used" word says,
            // a block that names its own offset (one flipped bit there must
            // not lose the block, and with it a message).
            if (Le32(window + 8) == kDataBytes || Le32(window + 12) == 0 || Le32(window) == base + at)
                Add(base + at, window, std::min(held - at, kLook) - kDbxHeaderBytes);
        }
        if (end) {
            MarkStarts();
            return !std::ferror(in);
        }
        std::memmove(buffer.data(), buffer.data() + at, held - at);
        held -= at;
        base += at;
    }
}

DbxSegment* DbxSegmentTable::FindBySelf(uint32_t self) {
    const auto it = bySelf_.find(self);
    return it == bySelf_.end() ? nullptr : &segments_[it->second];
}

// The block a chain goes on to after segment, marked copied; null where the
// chain ends (logged when it ends for a damage).
DbxSegment* DbxSegmentTable::NextInChain(const DbxSegment& segment, size_t first) {
    if (segment.next == 0) return nullptr;
    DbxSegment* next = FindBySelf(segment.next);
    if (!next) {
        com_Log("VL Warning: Missing segment!");
        return nullptr;
    }
    if (next->copied) {
        com_Log("VL Warning: Duplicate segment found!");
        return nullptr;
    }
    // A chain cross-linked into the first block of another message ends
    // here: that block begins a message of its own, handed on by itself.
    if (next->start) {
        com_Log("VL Warning: the message at offset %llu links into the message at offset %llu; it is cut there",
                static_cast<unsigned long long>(segments_[first].offset),
                static_cast<unsigned long long>(next->offset));
        return nullptr;
    }
    next->copied = true;
    return next;
}

bool DbxSegmentTable::CopyChain(const DbxChain& chain, FILE* in, MessageFileWriter& out, bool* cut) {
    char data[kDataBytes];
    *cut = false;
    for (size_t i = 0; i < chain.blocks.size(); ++i) {
        const DbxSegment& segment = segments_[chain.blocks[i]];
        // Every block but a message's last is full, whatever its "used" word
        // says (one flipped bit there must not cut the message).
        const bool last = i + 1 == chain.blocks.size();
        // The message's first line is its first header.
        const size_t filled = last ? segment.used : kDataBytes;
        const size_t lead = i == 0 ? std::min<size_t>(segment.lead, filled) : 0;
        const uint64_t from = segment.offset + kDbxHeaderBytes + lead;
        const size_t used = filled - lead;
        const size_t length = static_cast<size_t>(std::min<uint64_t>(used, size_ - std::min(size_, from)));
        if (length < used) {
            com_Log("VL Warning: the DBX block at offset %llu is cut by the end of the file; %zu of its %zu bytes "
                    "are read",
                    static_cast<unsigned long long>(segment.offset), length, used);
            *cut = true;
        }
        if (fseeko(in, static_cast<off_t>(from), SEEK_SET) != 0 || std::fread(data, 1, length, in) != length) {
            com_Log("VL Warning: read failure on a DBX block at offset %llu", static_cast<unsigned long long>(from));
            return false;
        }
        if (!out.Write(data, length)) return false;
    }
    return true;
}

void DbxSegmentTable::MarkStarts() {
    for (size_t i = 0; i < segments_.size(); ++i) {
        const DbxSegment& segment = segments_[i];
        if (segment.next == 0) continue;
        DbxSegment* next = FindBySelf(segment.next);
        if (next && next != &segment) next->continued = true;
    }
    // A block that begins with the usual first header names starts a
    // message wherever it lies; one that begins with any other header line
    // starts one only when no block leads into it (it is then no
    // continuation of another message's header).
    starts_ = 0;
    for (DbxSegment& segment : segments_) {
        segment.start = segment.usualStart || (segment.headerLine && !segment.continued);
        if (segment.start) ++starts_;
    }
}

std::vector<DbxChain> DbxSegmentTable::LinkChains(std::vector<uint64_t>& orphans) {
    std::vector<DbxChain> chains;
    chains.reserve(starts_);
    for (size_t i = 0; i < segments_.size(); ++i) {
        if (!segments_[i].start || segments_[i].copied) continue;
        DbxChain chain;
        DbxSegment* segment = &segments_[i];
        segment->copied = true;
        while (segment) {
            chain.blocks.push_back(static_cast<size_t>(segment - segments_.data()));
            DbxSegment* next = NextInChain(*segment, i);
            if (!next && segment->next != 0) chain.broken = true;
            segment = next;
        }
        chains.push_back(std::move(chain));
    }
    // Blocks that lie where they claim to and belong to no chain held text
    // of a message whose chain a damage broke (or whose first block it
    // took). Each run of them is told once, at its first block.
    orphans.clear();
    std::vector<bool> ledInto(segments_.size(), false);
    for (const DbxSegment& segment : segments_) {
        if (segment.copied || segment.offset != segment.self || segment.next == 0) continue;
        const DbxSegment* next = FindBySelf(segment.next);
        if (next && next != &segment && !next->copied && next->offset == next->self)
            ledInto[static_cast<size_t>(next - segments_.data())] = true;
    }
    for (size_t i = 0; i < segments_.size(); ++i) {
        const DbxSegment& segment = segments_[i];
        if (!segment.copied && segment.offset == segment.self && !ledInto[i]) orphans.push_back(segment.offset);
    }
    return chains;
}

StoreRead ReadDbxMessages(const std::string& path, const std::string& messageFile, const StoreMessageHandler& take) {
    DbxSegmentTable table;
    InputFile in = OpenAndScan(path, table);
    if (!in) return StoreRead::kCannotOpen;
    const long long listed = ListedMessages(in.get(), table.FileSize());
    if (listed > static_cast<long long>(table.StartCount()))
        com_Log("VL Error: %s lists %lld messages, of which %zu can be found; the others cannot be read", path.c_str(),
                listed, table.StartCount());
    std::vector<uint64_t> orphans;
    const std::vector<DbxChain> chains = table.LinkChains(orphans);
    MessageFileWriter out(messageFile);
    for (const DbxChain& chain : chains) {
        const unsigned long long offset = table.Segments()[chain.blocks.front()].offset;
        if (!out.Open() || !out.Write("From -\r\n", 8)) return StoreRead::kCannotWrite;
        bool cut = false;
        const bool copied = table.CopyChain(chain, in.get(), out, &cut);
        if (!out.Close()) return StoreRead::kCannotWrite;
        StoreItem item = StoreItem::kWhole;
        if (!copied) {
            // A block that did not read: the message is not handed on half,
            // and the next message may still read.
            com_Log("VL Error: the message at offset %llu of %s could not be read; it is not converted", offset,
                    path.c_str());
            std::clearerr(in.get());
            item = StoreItem::kUnreadable;
        } else if (chain.broken || cut) {
            com_Log("VL Error: the message at offset %llu of %s is damaged: %zu of its blocks could be read, the "
                    "rest of it is lost",
                    offset, path.c_str(), chain.blocks.size());
            item = StoreItem::kDamaged;
        }
        if (!take(messageFile, item)) return StoreRead::kStopped;
    }
    for (const uint64_t offset : orphans) {
        com_Log("VL Error: the DBX blocks from offset %llu of %s hold message text that no readable message leads "
                "to; it is not converted",
                static_cast<unsigned long long>(offset), path.c_str());
        if (!take(messageFile, StoreItem::kUnreadable)) return StoreRead::kStopped;
    }
    return StoreRead::kDone;
}

int CountDbxMessages(const std::string& path) {
    DbxSegmentTable table;
    return OpenAndScan(path, table) ? static_cast<int>(table.StartCount()) : 0;
}

int ExpectedDbxMessages(const std::string& path) {
    DbxSegmentTable table;
    InputFile in = OpenAndScan(path, table);
    if (!in) return 0;
    const long long listed = ListedMessages(in.get(), table.FileSize());
    std::vector<uint64_t> orphans;
    const long long items = static_cast<long long>(table.LinkChains(orphans).size() + orphans.size());
    const long long expected = std::max(listed, items);
    return static_cast<int>(std::min<long long>(expected, std::numeric_limits<int>::max()));
}
