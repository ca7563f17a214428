// Fax image parts of cc:Mail records turned into PCX image files: a 128-byte
// image header, then one-dimensional Modified Huffman lines of 1728 pixels.
#pragma once

#include "fax_codes.h"

#include <cstdio>

inline constexpr int kFaxLinePixels = 1728;
inline constexpr int kFaxLineBytes = kFaxLinePixels / 8;
inline constexpr int kFaxHeaderSize = 128;

enum : int { FAX_CANNOT_OPEN = -1, FAX_NOT_AN_IMAGE = -2, FAX_NO_WORK_FILE = -3 };

// Reads a byte stream most significant bit first.
class FaxBitReader {
public:
    explicit FaxBitReader(std::FILE* in) : in_(in) {}
    // 0 or 1, or -1 at the end of the input.
    int NextBit();
    // Lines begin on a byte boundary: the rest of the current byte is dropped.
    void DropRestOfByte() { bitsLeft_ = 0; }

private:
    std::FILE* in_;
    int byte_ = 0;
    int bitsLeft_ = 0;
};

// One run of the colour whose codes Table holds: a make-up code (optional)
// then a terminating code. -1 at the end of the input; bits that match no
// code are read on to the end of the input.
int DecodeFaxRun(FaxBitReader& Input, const FaxCodeTable& Table);

// One PCX line, run-length encoded: runs of up to 63 equal bytes as 0xC0 + n
// and the byte; a single byte below 0xC0 as itself.
void WritePcxLine(std::FILE* Output, const unsigned char* Line, int Count);

// Converts the part file in place. Answers the new size of the file, or
// FAX_CANNOT_OPEN, FAX_NOT_AN_IMAGE or FAX_NO_WORK_FILE (the file unchanged).
int FaxToPcx(const char* PartFile, const char* WorkDir);
