/*
 * Undoes the column transposition of stored chunks: a chunk's bytes arrive column by column in
 * kCcColumnOrder, and the first n % 17 columns hold one more row than the others.
 */
#include "cc_chunks.h"

#include <algorithm>

void DetransposeChunk(const unsigned char* Stored, unsigned char* Plain, size_t n) {
    const size_t rows = n / kCcColumns, longColumns = n % kCcColumns;
    size_t in = 0;
    for (const int column : kCcColumnOrder) {
        // Example: n = 40 gives rows 2 and longColumns 6, so columns 0 to 5 hold 3 bytes and the
        // other 11 hold 2, and 6×3 + 11×2 = 40.
        const size_t height = rows + (static_cast<size_t>(column) < longColumns ? 1 : 0);
        for (size_t row = 0; row < height; ++row)
            Plain[row * kCcColumns + static_cast<size_t>(column)] = Stored[in++];
    }
    Plain[n] = 0;
}

void DetransposeBlock(const unsigned char* Stored, unsigned char* Plain, size_t n) {
    for (size_t at = 0; at < n; at += kCcChunkSize)
        DetransposeChunk(Stored + at, Plain + at, std::min(kCcChunkSize, n - at));
    Plain[n] = 0;
}
