#include "cc_record_walk.h"

#include "cc_chunks.h"
#include "cc_head_block.h"

#include <algorithm>

namespace {

// The search reads the file through a window of this size.
constexpr int64_t kWindowSize = 64 * 1024;
// The stored positions of plain header bytes 29, 27 and 31, which hold 0 in
// every record: a cheap first test of each position the search tries.
constexpr int kStoredReservedBytes[] = {9, 17, 29};
// How many records ahead a length is followed before it is trusted: more
// than the forwarded messages one record holds one after another.
constexpr int kLookAhead = 4;

int64_t FileSize(std::FILE* f) {
    if (fseeko(f, 0, SEEK_END) != 0) return 0;
    return std::max<int64_t>(ftello(f), 0);
}

// A header whose lengths can be walked: its head block fits the limits and
// the record holds its own header and head block.
bool Usable(const CcRecordHeader& h) {
    return h.alen >= kCcHeaderSize && h.alen - kCcHeaderSize <= kCcMaxHeadBlock && h.length >= h.alen &&
           h.descriptors >= 0;
}

// What the search takes for a record's start: besides usable lengths, the
// bytes every archive holds 0 and a date that can be one.
bool Plausible(const CcRecordHeader& h) {
    return Usable(h) && h.reservedZero && h.month >= 1 && h.month <= 12 && h.day >= 1 && h.day <= 31 &&
           h.hour < 24 && h.minute < 60;
}

}  // namespace

CcRecordWalk::CcRecordWalk(std::FILE* Archive) : file_(Archive), size_(FileSize(Archive)) {}

bool CcRecordWalk::HeaderAt(int64_t at, CcRecordHeader& h) {
    unsigned char stored[kCcHeaderSize];
    if (at < 0 || at + kCcHeaderSize > size_ || fseeko(file_, at, SEEK_SET) != 0 ||
        std::fread(stored, 1, sizeof stored, file_) != sizeof stored)
        return false;
    h = ParseCcRecordHeader(stored);
    return true;
}

// A record whose length leads, through Depth plausible headers, to the end
// of the file or to a plausible header. One step is not enough: a forwarded
// message is a record inside a record, with a header of its own, and a
// damaged length can lead to it. (A record after it that fails the stricter
// test is still taken where the search finds nothing sooner, so it costs a
// search, not a record.)
bool CcRecordWalk::Sound(int64_t at, const CcRecordHeader& h, int depth) {
    if (!Usable(h) || h.length > size_ - at) return false;
    const int64_t end = at + h.length;
    CcRecordHeader next;
    if (end == size_) return true;
    if (!HeaderAt(end, next) || !Plausible(next)) return false;
    return depth <= 1 || Sound(end, next, depth - 1);
}

// The first position after At where a sound, plausible record starts; the
// file's size when there is none.
int64_t CcRecordWalk::FindRecordAfter(int64_t at, const std::vector<int64_t>& passOver) {
    for (int64_t p = at + 1; p + kCcHeaderSize <= size_; ++p) {
        if (std::find(passOver.begin(), passOver.end(), p) != passOver.end()) continue;
        if (p < windowStart_ || p + kCcHeaderSize > windowStart_ + static_cast<int64_t>(window_.size())) {
            window_.resize(static_cast<size_t>(std::min(kWindowSize, size_ - p)));
            windowStart_ = p;
            if (fseeko(file_, p, SEEK_SET) != 0 ||
                std::fread(window_.data(), 1, window_.size(), file_) != window_.size()) {
                windowStart_ = -1;
                return size_;
            }
        }
        const unsigned char* stored = window_.data() + (p - windowStart_);
        if (std::any_of(std::begin(kStoredReservedBytes), std::end(kStoredReservedBytes),
                        [stored](int k) { return stored[k] != 0; }))
            continue;
        const CcRecordHeader h = ParseCcRecordHeader(stored);
        if (Plausible(h) && Sound(p, h, kLookAhead)) return p;
    }
    return size_;
}

// Where the forwarded messages inside the record at At would begin, were its
// length right: the search passes over them, as a file cut inside a
// forwarding record would otherwise hand them on as records of their own.
std::vector<int64_t> CcRecordWalk::NestedStarts(int64_t at, const CcRecordHeader& h) {
    std::vector<int64_t> starts;
    const size_t headSize = static_cast<size_t>(h.alen - kCcHeaderSize);
    std::vector<unsigned char> stored(headSize), head(headSize + 1);
    if (at + h.alen > size_ || fseeko(file_, at + kCcHeaderSize, SEEK_SET) != 0 ||
        std::fread(stored.data(), 1, headSize, file_) != headSize)
        return starts;
    DetransposeBlock(stored.data(), head.data(), headSize);
    const CcHeadBlock block = ParseCcHeadBlock(head.data(), headSize, h.descriptors, false);
    // The tail, where forwarded blocks lie, follows the extra block or (when
    // that is not marked) takes its place.
    for (const int64_t extra : {int64_t{0}, block.extraSize}) {
        int64_t start = at + h.alen + block.partsTotal + extra;
        for (const uint32_t size : block.forwardSizes) {
            starts.push_back(start);
            start += size;
        }
    }
    return starts;
}

bool CcRecordWalk::LooksLikeArchive() {
    CcRecordHeader h;
    if (size_ == 0 || (HeaderAt(0, h) && Usable(h) && h.reservedZero)) return true;
    return FindRecordAfter(0, {}) < size_;
}

bool CcRecordWalk::Next(CcRecordSpan& Span) {
    if (at_ >= size_) return false;
    Span = CcRecordSpan{};
    Span.start = at_;
    const bool whole = HeaderAt(at_, Span.header);
    const CcRecordHeader& h = Span.header;
    if (whole && Sound(at_, h, kLookAhead)) {
        Span.end = at_ + h.length;
    } else {
        const int64_t next = FindRecordAfter(at_, whole && Usable(h) ? NestedStarts(at_, h) : std::vector<int64_t>());
        if (whole && Usable(h) && h.length <= next - at_) {
            // The record is whole; what follows it up to the next record is
            // the damaged one.
            Span.end = at_ + h.length;
        } else {
            Span.end = next;
            Span.damage = !whole                   ? "the archive ends inside its header"
                          : !Usable(h)             ? "its header is damaged"
                          : h.length > size_ - at_ ? "it runs past the end of the archive"
                                                   : "its length does not lead to the next record";
        }
    }
    at_ = Span.end;
    return true;
}
