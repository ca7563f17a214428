// The damage sweeps over stores, archives and calendar files: each position
// of a file flipped (every bit of its byte) and the file cut there, each
// damaged file handed to a check.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct ByteRange {
    size_t begin;
    size_t end;  // past the last byte
};

// Whether damage at position of a file now size bytes long reaches into one
// of ranges (a cut reaches every range that ends past it).
inline bool Touches(const std::vector<ByteRange>& ranges, size_t position, size_t size) {
    for (const ByteRange& range : ranges)
        if ((position >= range.begin && position < range.end) || range.end > size) return true;
    return false;
}

// Whether VELMORA_DAMAGE_SWEEP=all asks for the long sweep.
inline bool FullDamageSweep() {
    const char* sweep = std::getenv("VELMORA_DAMAGE_SWEEP");
    return sweep && std::strcmp(sweep, "all") == 0;
}

// The positions swept: every byte of the hot ranges and every stride-th byte
// of the file; with the long sweep, every fullStride-th byte (a store whose
// every read costs a logon takes a stride there too).
inline std::vector<size_t> SweepPositions(size_t size, const std::vector<ByteRange>& hot, size_t stride,
                                          size_t fullStride = 1) {
    if (FullDamageSweep()) stride = fullStride;
    std::vector<size_t> positions;
    for (size_t at = 0; at < size; ++at) {
        bool take = at % stride == 0;
        for (const ByteRange& range : hot) take = take || (at >= range.begin && at < range.end);
        if (take) positions.push_back(at);
    }
    return positions;
}

// check(file, what, position) for each position: the byte flipped, then the
// file cut before it.
inline void ForEachDamage(const std::string& clean, const std::vector<size_t>& positions,
                          const std::function<void(const std::string&, const std::string&, size_t)>& check) {
    for (size_t at : positions) {
        std::string flipped = clean;
        flipped[at] = static_cast<char>(~static_cast<unsigned char>(flipped[at]));
        check(flipped, "byte " + std::to_string(at) + " flipped", at);
        check(clean.substr(0, at), "cut at " + std::to_string(at), at);
    }
}

// Whether Changed is Clean with one short run of bytes changed in place: a
// flipped byte of a stored text, as a reader turns it into UTF-8 (up to four
// bytes for one).
inline bool ChangedInPlace(const std::string& clean, const std::string& changed) {
    if (changed.size() + 4 < clean.size() || clean.size() + 4 < changed.size()) return false;
    size_t head = 0, tail = 0;
    while (head < clean.size() && head < changed.size() && clean[head] == changed[head]) ++head;
    while (tail < clean.size() - head && tail < changed.size() - head &&
           clean[clean.size() - 1 - tail] == changed[changed.size() - 1 - tail])
        ++tail;
    return clean.size() - head - tail <= 4 && changed.size() - head - tail <= 4;
}

// Where each of texts stands in file, every time it does: the bytes of the
// stored texts (names included) of a store whose layout is not ours to
// parse in a test.
inline std::vector<ByteRange> TextRanges(const std::string& file, const std::vector<std::string>& texts) {
    std::vector<ByteRange> ranges;
    for (const std::string& text : texts)
        for (size_t at = file.find(text); !text.empty() && at != std::string::npos; at = file.find(text, at + 1))
            ranges.push_back({at, at + text.size()});
    return ranges;
}

// Whether position lies in one of ranges.
inline bool Within(const std::vector<ByteRange>& ranges, size_t position) {
    for (const ByteRange& range : ranges)
        if (position >= range.begin && position < range.end) return true;
    return false;
}
