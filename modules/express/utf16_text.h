// UTF-16 to UTF-8, one code unit at a time, for text read from files: a
// surrogate pair makes one character; a lone surrogate becomes U+FFFD.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class Utf16Decoder {
public:
    // Appends to out what the unit completes.
    void Put(uint16_t unit, std::string& out);
    // Ends the text: a high surrogate still waiting becomes U+FFFD.
    void Finish(std::string& out);

private:
    uint16_t high_ = 0;  // a high surrogate waiting for its low one
};

// Copies the UTF-16 text of in (after its byte-order mark) to out as UTF-8;
// bigEndian tells the byte order. False when a write fails; an odd last byte
// is dropped.
bool CopyUtf16AsUtf8(FILE* in, bool bigEndian, FILE* out);
