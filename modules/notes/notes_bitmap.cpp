// Collecting and decompressing Notes bitmaps. All reads stay inside their
// record or segment; values past the colour or pattern table read as 0.
#include "notes_bitmap.h"

#include <algorithm>
#include <string_view>

#include "notes/notes_cd_layout.h"
#include "notes/notes_rich_text.h"

using namespace notes;

namespace {

// Byte size a header record must have exactly; any other length is refused before its fields are
// read.
constexpr DWORD kHeaderSize = 40;
// Bytes ahead of the entries in a colour or pattern table record; TakeTable copies only what
// follows them.
constexpr DWORD kTableFixed = 8;
// Size of one pattern-table entry, of which PutPattern uses only the first 8 bytes as pixel
// values.
constexpr size_t kPatternBytes = 24;

int TakeHeader(BitmapState& s, const char* record, DWORD length) {
    CDFIELDS f;
    if (length != kHeaderSize || StoredRecordRead(record, length, SIG_CD_BITMAPHEADER, &f) != NOERROR)
        return kBitmapHeaderSize;
    if (s.haveHeader) return kBitmapTwice;
    s.width = static_cast<WORD>(CdFieldValue(&f, "Width"));
    s.height = static_cast<WORD>(CdFieldValue(&f, "Height"));
    s.bitsPerPixel = static_cast<WORD>(CdFieldValue(&f, "BitsPerPixel"));
    s.bitsPerSample = static_cast<WORD>(CdFieldValue(&f, "BitsPerSample"));
    s.colorCount = static_cast<WORD>(CdFieldValue(&f, "ColorCount"));
    s.patternCount = static_cast<WORD>(CdFieldValue(&f, "PatternCount"));
    // Only the 1/1, 8/8 and 16/5 depths pass here; 16/5 is accepted now and refused later by
    // FinishBitmap.
    const bool depth = (s.bitsPerPixel == 1 && s.bitsPerSample == 1) || (s.bitsPerPixel == 8 && s.bitsPerSample == 8) ||
                       (s.bitsPerPixel == 16 && s.bitsPerSample == 5);
    if (!depth) return kBitmapDepth;
    if (s.colorCount > 256) return kBitmapColours;
    if (s.patternCount > 64) return kBitmapPatterns;
    // Example: width 10 at 1 bit per pixel gives rows of 4 bytes, so height 100 needs 400 bytes;
    // WORD width and height keep this product far below size_t overflow.
    if (s.width == 0 || s.height == 0 || BitmapStride(s) * s.height > kMaxBitmapBytes) return kBitmapTooLarge;
    s.haveHeader = true;
    return 0;
}

// Tables need the header first because their expected size comes from its ColorCount or
// PatternCount; e.g. 16 colours of 3 bytes need a record of 16 * 3 + 8 = 56 bytes.
int TakeTable(BitmapState& s, const char* record, DWORD length, size_t entries, size_t entrySize, bool& have,
              std::vector<std::uint8_t>& table, int sizeError) {
    if (!s.haveHeader) return kBitmapTableFirst;
    if (length != entries * entrySize + kTableFixed) return sizeError;
    if (have) return kBitmapTwice;
    table.assign(record + kTableFixed, record + length);
    have = true;
    return 0;
}

int TakeSegment(BitmapState& s, const char* record, DWORD length) {
    CDFIELDS f;
    // A segment record that does not read is skipped with 0, not treated as an error.
    if (StoredRecordRead(record, length, SIG_CD_BITMAPSEGMENT, &f) != NOERROR) return 0;
    if (s.segments.size() >= kMaxBitmapSegments) return kBitmapSegments;
    // Takes the shorter of the record's variable part and its DataSize, so a DataSize larger than
    // the record never reads past it.
    s.segments.emplace_back(f.Variable, std::min<DWORD>(f.VariableLength, CdFieldValue(&f, "DataSize")));
    return 0;
}

int FinishBitmap(BitmapState& s, const char* path, int quality) {
    // A table is required only when the header announced a nonzero count for it.
    if (!s.haveHeader || s.segments.empty() || (s.colorCount > 0 && !s.haveColours) ||
        (s.patternCount > 0 && !s.havePatterns))
        return kBitmapIncomplete;
    // 16-bit depth passes the header check but has no decoder here, so it fails only at this
    // point.
    if (s.bitsPerPixel == 16) return kBitmapDepth;
    return SaveDibAsJpeg(path, s, DecodeBitmapPixels(s), quality);
}

// Writes pixel values from the last row upwards, as the codes give them.
class PixelWriter {
public:
    // Rows fill from the last upwards, as in a bottom-up DIB; a row takes (Width + 7) / 8 bytes at
    // 1 bit per pixel, else Width, and the rest of the stride stays 0.
    PixelWriter(const BitmapState& s, std::vector<std::uint8_t>& pixels)
        : s_(s), pixels_(pixels), stride_(BitmapStride(s)),
          rowUnits_(s.bitsPerPixel == 1 ? (s.width + 7u) / 8u : s.width), row_(s.height - 1) {}

    void Put(std::uint8_t value) {
        // At 8 bits per pixel a value beyond the colour table becomes 0; 1-bit bytes pass
        // unchanged.
        if (s_.bitsPerPixel == 8 && value >= s_.colorCount) value = 0;
        pixels_[static_cast<size_t>(row_) * stride_ + column_] = value;
        if (++column_ == rowUnits_) {
            column_ = 0;
            // Past the top row the writer stays on row 0, so surplus values overwrite it instead
            // of leaving the buffer.
            row_ = std::max(row_ - 1, 0);
        }
    }
    // A pattern writes 8 values; an index beyond the pattern table writes 8 zeros.
    void PutPattern(unsigned index) {
        for (size_t i = 0; i < 8; ++i)
            Put(index < s_.patternCount ? s_.patterns[index * kPatternBytes + i] : 0);
    }

private:
    const BitmapState& s_;
    std::vector<std::uint8_t>& pixels_;
    size_t stride_;
    size_t rowUnits_;
    int row_;
    size_t column_ = 0;
};

// Each code byte's top two bits pick the kind and its low six bits a count; a code whose operands
// run past the segment ends that segment's decoding.
void DecodeSegment(std::string_view data, PixelWriter& out) {
    size_t i = 0;
    while (i < data.size()) {
        const auto code = static_cast<std::uint8_t>(data[i]);
        const unsigned low = code & 0x3F;
        const auto at = [&](size_t k) { return static_cast<std::uint8_t>(data[i + k]); };
        switch (code >> 6) {
        // Example: 0xC5 followed by 0x09 puts 0x09 five times and consumes two bytes.
        case 3:  // repeat the next byte
            if (i + 2 > data.size()) return;
            for (unsigned n = 0; n < low; ++n) out.Put(at(1));
            i += 2;
            break;
        case 0: {  // literal pixel values
            // The literal count is cut to the bytes left, so a short final literal still puts what
            // it has.
            const size_t n = std::min<size_t>(low, data.size() - i - 1);
            for (size_t k = 0; k < n; ++k) out.Put(at(1 + k));
            i += 1 + n;
            break;
        }
        default: {  // 1: a pattern, 2: a value, (low << 8) + next times
            if (i + 3 > data.size()) return;
            // Example: 0x42 0x01 0x07 gives count (2 << 8) + 1 = 513 and, being kind 1, writes
            // pattern 7 that many times.
            const unsigned count = (low << 8) + at(1);
            for (unsigned n = 0; n < count; ++n) code >> 6 == 1 ? out.PutPattern(at(2)) : out.Put(at(2));
            i += 3;
            break;
        }
        }
    }
}

}  // namespace

size_t BitmapStride(const BitmapState& s) {
    const size_t bytes = s.bitsPerPixel == 1 ? (s.width + 7u) / 8u : s.width;
    // Rounds up to a multiple of 4, e.g. 10 bytes become 12.
    return (bytes + 3) & ~size_t{3};
}

std::vector<std::uint8_t> DecodeBitmapPixels(const BitmapState& s) {
    // The buffer starts zeroed, so pixels no code reaches stay 0.
    std::vector<std::uint8_t> pixels(BitmapStride(s) * s.height, 0);
    PixelWriter out(s, pixels);
    // Segments decode in arrival order through one writer, so a row's position carries over from
    // one segment to the next.
    for (const std::string& segment : s.segments) DecodeSegment(segment, out);
    return pixels;
}

int DecodeNotesBitmap(std::unique_ptr<BitmapState>& state, WORD type, const char* record, DWORD length,
                      const char* path, int quality) {
    if (!state) return kBitmapNoState;
    BitmapState& s = *state;
    switch (type) {
    case SIG_CD_BITMAPHEADER: return TakeHeader(s, record, length);
    case SIG_CD_BITMAPSEGMENT: return TakeSegment(s, record, length);
    case SIG_CD_COLORTABLE:
        return TakeTable(s, record, length, s.colorCount, 3, s.haveColours, s.colours, kBitmapColourTableSize);
    case SIG_CD_PATTERNTABLE:
        return TakeTable(s, record, length, s.patternCount, kPatternBytes, s.havePatterns, s.patterns,
                         kBitmapPatternTableSize);
    case 0: {
        const int result = FinishBitmap(s, path, quality);
        // The state is freed whether saving succeeded or not, so the next bitmap needs a fresh
        // state.
        FreeBitmapState(state);
        return result;
    }
    // Record types other than the four bitmap records are ignored with 0.
    default: return 0;
    }
}

int FeedBitmapRecord(std::unique_ptr<BitmapState>& state, WORD type, const char* record, DWORD length,
                     const char* path, int quality) {
    const int result = DecodeNotesBitmap(state, type, record, length, path, quality);
    // After a failure the state is gone, so further records of that bitmap answer kBitmapNoState.
    if (result != 0) FreeBitmapState(state);
    return result;
}

void FreeBitmapState(std::unique_ptr<BitmapState>& state) { state.reset(); }
