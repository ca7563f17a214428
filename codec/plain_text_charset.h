// The charset the bytes of a plain text part are read in before the codec
// writes them in UTF-8, picked as a browser picks it for a text document, so
// that every target is handed the same text.
#pragma once

#include <cstddef>
#include <string>

// The charset a text part's label gives it before its bytes are looked at:
// Charset when a Content-Type declared it (CharsetMark 0) or when it is the
// message's code page (PART_CHARSET_OF_HEADERS); empty when the reader only
// assumed it or it names no charset the converter knows. ISO-8859-1 and
// US-ASCII that only the message's code page gives are windows-1252, which
// holds them and whose characters at 0x80 to 0x9F such mail means.
std::string LabelledTextCharset(const char* Charset, int CharsetMark);

inline constexpr size_t kUtf8BomLength = 3;

struct PlainTextReading {
    std::string charset;  // what the bytes are converted from
    bool bom = false;     // they begin with a UTF-8 byte-order mark, which is no text
};

// How the text part whose file is at Path is read: a UTF-8 byte-order mark
// outweighs everything, then the charset of its label
// (LabelledTextCharset), then UTF-8 when all its bytes are valid UTF-8,
// else windows-1252. Written is the reader's note of the file's bytes
// (BYTES_ASCII spares reading it); the file is read as far as the choice
// needs, in pieces.
PlainTextReading ReadPlainTextAs(const char* Charset, int CharsetMark, const std::string& Path, int Written);
