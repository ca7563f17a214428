// A decoder of appointment recurrence blobs written for the tests from the
// published [MS-OXOCAL] layout (RecurrencePattern 2.2.1.44.1,
// AppointmentRecurrencePattern 2.2.1.44.5 with ExceptionInfo and
// ExtendedException), independent of the module's reader: it decodes every
// field, the extended exceptions and the reserved blocks, and tells whether
// the blob ended exactly where the layout ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oxocal {

// Keeps only the times and override flags of an exception. The override fields those flags select
// are skipped during decoding.
struct Exception {
    uint32_t start = 0, end = 0, originalStart = 0;
    uint16_t overrideFlags = 0;
};

struct Pattern {
    uint16_t readerVersion = 0, writerVersion = 0, recurFrequency = 0, patternType = 0, calendarType = 0;
    uint32_t firstDateTime = 0, period = 0, slidingFlag = 0;
    std::vector<uint32_t> specific;
    uint32_t endType = 0, occurrenceCount = 0, firstDow = 0;
    std::vector<uint32_t> deleted, modified;
    uint32_t startDate = 0, endDate = 0;
    uint32_t readerVersion2 = 0, writerVersion2 = 0, startTimeOffset = 0, endTimeOffset = 0;
    std::vector<Exception> exceptions;
    bool complete = false;       // every field the layout asks for was present
    bool trailingZerosOnly = true;  // the reserved and extended blocks hold no data
    // Set only when decoding completes, so it stays 0 for a blob that ends early. A caller
    // compares it with the blob's size.
    size_t consumed = 0;
};

class Decoder {
public:
    // Keeps a reference to the blob, so the blob must outlive the Decoder.
    explicit Decoder(const std::string& blob) : b_(blob) {}

    // Reads the fields in layout order and returns at the first short read. The fields read so far
    // stay filled in and complete stays false.
    Pattern Decode() {
        Pattern p;
        if (!U16(p.readerVersion) || !U16(p.writerVersion) || !U16(p.recurFrequency) || !U16(p.patternType) ||
            !U16(p.calendarType) || !U32(p.firstDateTime) || !U32(p.period) || !U32(p.slidingFlag))
            return p;
        // PatternTypeSpecific: Week, Month, MonthEnd, HjMonth, HjMonthEnd
        // take 4 bytes, MonthNth and HjMonthNth 8, Day none.
        const int words = p.patternType == 0x0 ? 0 : (p.patternType == 0x3 || p.patternType == 0xB) ? 2 : 1;
        // words is 0 for pattern type 0x0, 2 for 0x3 and 0xB, and 1 for every other type.
        for (int i = 0; i < words; ++i) {
            uint32_t v = 0;
            if (!U32(v)) return p;
            p.specific.push_back(v);
        }
        uint32_t count = 0;
        // count is reused: first the number of deleted instances, then, after that list, the
        // number of modified ones.
        if (!U32(p.endType) || !U32(p.occurrenceCount) || !U32(p.firstDow) || !U32(count)) return p;
        if (!List(count, p.deleted) || !U32(count) || !List(count, p.modified)) return p;
        if (!U32(p.startDate) || !U32(p.endDate)) return p;
        uint16_t exceptions = 0;
        if (!U32(p.readerVersion2) || !U32(p.writerVersion2) || !U32(p.startTimeOffset) ||
            !U32(p.endTimeOffset) || !U16(exceptions))
            return p;
        for (uint16_t e = 0; e < exceptions; ++e) {
            Exception x;
            if (!U32(x.start) || !U32(x.end) || !U32(x.originalStart) || !U16(x.overrideFlags)) return p;
            // Flags are taken in rising bit order, which is the order their data follows in the
            // blob. Set bits above 0x100 are not read.
            for (uint16_t flag : {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100}) {
                if (!(x.overrideFlags & flag)) continue;
                // Flags 0x1 and 0x10 carry two 16-bit lengths, then the second length's bytes.
                // Every other flag carries 4 bytes. With flags 0x11 and a second length of 5 each,
                // that is 2 × (4 + 5) = 18 bytes.
                if (flag == 0x1 || flag == 0x10) {
                    uint16_t length = 0, length2 = 0;
                    if (!U16(length) || !U16(length2) || !Skip(length2)) return p;
                } else if (!Skip(4)) {
                    return p;
                }
            }
            p.exceptions.push_back(x);
        }
        if (!Block(p)) return p;  // ReservedBlock1
        // One extended exception follows for each exception decoded, in the same order.
        for (const Exception& x : p.exceptions) {
            // From writer version 0x3009 on, a 32-bit size and that many bytes come first. Unlike
            // Block, a nonzero size alone does not clear trailingZerosOnly; only nonzero bytes do.
            if (p.writerVersion2 >= 0x3009) {
                uint32_t highlight = 0;
                if (!U32(highlight) || !Zeros(highlight, p)) return p;
            }
            if (!Block(p)) return p;  // ReservedBlockEE1
            // Three 32-bit values are read and dropped. Then, for each of the two flags set, a
            // 16-bit character count is followed by 2 bytes per character: 3 characters take 6
            // bytes.
            if (x.overrideFlags & (0x1 | 0x10)) {
                uint32_t ignored = 0;
                if (!U32(ignored) || !U32(ignored) || !U32(ignored)) return p;
                for (uint16_t flag : {0x1, 0x10}) {
                    uint16_t characters = 0;
                    if ((x.overrideFlags & flag) && (!U16(characters) || !Skip(2u * characters))) return p;
                }
                if (!Block(p)) return p;  // ReservedBlockEE2
            }
        }
        if (!Block(p)) return p;  // ReservedBlock2
        p.complete = true;
        p.consumed = at_;
        return p;
    }

private:
    // Written as a subtraction so that a huge n read from the blob cannot overflow. at_ never
    // passes the size, because it advances only after this check.
    bool Has(size_t n) const { return n <= b_.size() - at_; }
    bool U16(uint16_t& v) {
        if (!Has(2)) return false;
        // Little-endian: the bytes 01 02 give 0x0201.
        v = static_cast<uint16_t>(Byte(0) | Byte(1) << 8);
        at_ += 2;
        return true;
    }
    bool U32(uint32_t& v) {
        if (!Has(4)) return false;
        v = Byte(0) | Byte(1) << 8 | Byte(2) << 16 | static_cast<uint32_t>(Byte(3)) << 24;
        at_ += 4;
        return true;
    }
    // The cast to unsigned char keeps bytes of 0x80 and above from sign-extending. Callers check
    // Has first.
    uint32_t Byte(size_t i) const { return static_cast<unsigned char>(b_[at_ + i]); }
    bool Skip(size_t n) {
        if (!Has(n)) return false;
        at_ += n;
        return true;
    }
    // count comes from the blob, so a large count fails at the first short read instead of reading
    // past the end.
    bool List(uint32_t count, std::vector<uint32_t>& out) {
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t v = 0;
            if (!U32(v)) return false;
            out.push_back(v);
        }
        return true;
    }
    bool Zeros(size_t n, Pattern& p) {
        if (!Has(n)) return false;
        for (size_t i = 0; i < n; ++i)
            if (Byte(i) != 0) p.trailingZerosOnly = false;
        at_ += n;
        return true;
    }
    // A reserved block: its size, then that many bytes.
    bool Block(Pattern& p) {
        uint32_t size = 0;
        if (!U32(size)) return false;
        // A nonzero size marks the block as holding data even if every byte is zero.
        if (size != 0) p.trailingZerosOnly = false;
        return Zeros(size, p);
    }

    const std::string& b_;
    size_t at_ = 0;
};

// The temporary Decoder lives only for this call, so the blob need outlive only the call.
inline Pattern Decode(const std::string& blob) { return Decoder(blob).Decode(); }

}  // namespace oxocal
