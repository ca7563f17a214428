// Notes bitmaps: the header, colour table, pattern table and compressed
// segments of one bitmap collected record by record, then decoded into a
// device-independent pixel buffer and saved as a JPEG file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "notes/notes_types.h"

// Segments held per bitmap; more are refused.
constexpr size_t kMaxBitmapSegments = 16384;
// The largest pixel buffer a bitmap may ask for.
constexpr size_t kMaxBitmapBytes = 64u << 20;

// Results of DecodeNotesBitmap and SaveDibAsJpeg besides 0.
enum BitmapError : int {
    kBitmapHeaderSize = 1,        // header record not of the header's size
    kBitmapTooLarge = 2,          // pixel buffer past kMaxBitmapBytes, or no pixels
    kBitmapDepth = 3,             // depth not 1/1 or 8/8 (16/5 is refused at finish)
    kBitmapColours = 4,           // more than 256 colours
    kBitmapColourTableSize = 5,   // colour table not of ColorCount entries
    kBitmapPatterns = 6,          // more than 64 patterns
    kBitmapPatternTableSize = 7,  // pattern table not of PatternCount entries
    kBitmapWrite = 11,            // the JPEG file could not be written
    kBitmapNoState = 13,
    kBitmapTwice = 14,            // header, colour table or pattern table given twice
    kBitmapIncomplete = 15,       // finish without header, segments or announced tables
    kBitmapTableFirst = 16,       // a table before the header
    kBitmapSegments = 17,         // more than kMaxBitmapSegments segments
};

struct BitmapState {
    bool haveHeader = false;
    notes::WORD width = 0, height = 0, bitsPerPixel = 0, bitsPerSample = 0;
    notes::WORD colorCount = 0, patternCount = 0;
    bool haveColours = false, havePatterns = false;
    std::vector<std::uint8_t> colours;   // red, green, blue per entry
    std::vector<std::uint8_t> patterns;  // 24 bytes per entry, 8 pixel values first
    std::vector<std::string> segments;   // compressed data in arrival order
};

// Takes one bitmap record (type 0: finish and save to path); answers 0 or a
// BitmapError. Finishing frees the state in every case.
int DecodeNotesBitmap(std::unique_ptr<BitmapState>& state, notes::WORD type, const char* record,
                      notes::DWORD length, const char* path, int quality);
// DecodeNotesBitmap that also frees the state on a nonzero answer.
int FeedBitmapRecord(std::unique_ptr<BitmapState>& state, notes::WORD type, const char* record,
                     notes::DWORD length, const char* path, int quality);
void FreeBitmapState(std::unique_ptr<BitmapState>& state);

// Bytes per pixel-buffer row: 4-byte aligned, of (Width + 7) / 8 bytes for
// 1 bit per pixel, of Width bytes for 8.
size_t BitmapStride(const BitmapState& state);
// Decompresses the segments into a bottom-up buffer of Height rows.
std::vector<std::uint8_t> DecodeBitmapPixels(const BitmapState& state);
// Writes the buffer as a JPEG of quality level (0-12, as level * 100 / 12).
int SaveDibAsJpeg(const char* path, const BitmapState& state, const std::vector<std::uint8_t>& pixels, int quality);
