// The Modified Huffman run-length codes of ITU-T T.4 (one-dimensional coding).
#pragma once

#include <cstdint>

struct FaxCode {
    uint16_t value;  // the code's bits, right-aligned
    uint8_t bits;    // its length
};

// One colour's codes: terminating codes for runs 0 to 63, and make-up codes
// whose entry i stands for a run of 64 * (i + 1): 64 to 1728 of the colour,
// then the extended codes 1792 to 2560 both colours share.
struct FaxCodeTable {
    FaxCode terminating[64];
    FaxCode makeUp[40];
};

extern const FaxCodeTable kFaxWhiteCodes;
extern const FaxCodeTable kFaxBlackCodes;
