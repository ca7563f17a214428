// The body text of a read item as it goes into its part file: CRLF line
// ends, the Unicode plain body wrapped at 79 columns, and UTF-16 streams
// turned into UTF-8 chunk by chunk.
#pragma once

#include "mapi/mapi.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// The line width of a body: 79 for the Unicode plain body in code pages up
// to 50000; every other body is in effect unwrapped.
size_t BodyLineWidth(mapi::ULONG BodyTag, int CodePage);

// Writes one chunk of body text: CR dropped, LF written as CRLF, lines longer
// than Width broken at the last blank within their last 40 columns, else
// after Width - 40 bytes (moved back to the start of a UTF-8 character).
// The chunk's unfinished line is written without a line end. False when a
// write failed.
bool WriteBodyLines(std::FILE* File, std::string_view Chunk, size_t Width);

// Turns a UTF-16LE stream read in pieces into UTF-8: an odd byte or a high
// surrogate at the end of a piece waits for the next one.
class Utf16Chunks {
public:
    std::string Convert(const char* Bytes, size_t Length);
    // What a stream that ended inside a character leaves: nothing, or U+FFFD.
    std::string Finish();

private:
    std::string pending_;
};
