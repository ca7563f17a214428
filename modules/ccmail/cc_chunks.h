// cc:Mail archives store every byte the reader interprets in chunks of at
// most 512 bytes, each transposed into 17 columns written in a fixed order.
#pragma once

#include <cstddef>

inline constexpr size_t kCcChunkSize = 512;
inline constexpr int kCcColumns = 17;
// The order in which the columns follow one another in a stored chunk.
inline constexpr int kCcColumnOrder[kCcColumns] = {9, 4, 5, 13, 12, 11, 1, 7, 10,
                                                   3, 2, 16, 8, 15, 0, 14, 6};

// Writes the n plain bytes of one stored chunk (n at most 512) and a NUL
// after them: Plain holds n + 1 bytes.
void DetransposeChunk(const unsigned char* Stored, unsigned char* Plain, size_t n);
// The same over a run of n bytes stored as consecutive 512-byte chunks (the
// last shorter); Plain holds n + 1 bytes.
void DetransposeBlock(const unsigned char* Stored, unsigned char* Plain, size_t n);
