// Text of a single-byte charset turned into UTF-8 as it is written, byte by
// byte from a table that the charset's own converter filled.
#pragma once

#include <cstddef>
#include <string>

class SingleByteUtf8 {
public:
    // The table of CodePage: null unless it is one of the single-byte code
    // pages (the ISO-8859 and Windows families, KOI8, US-ASCII), whose
    // converters turn every byte into a character of its own, whatever
    // stands around it.
    static const SingleByteUtf8* Of(int CodePage);

    // Appends Bytes in UTF-8 to Out. Every byte arrives, NUL too; ASCII
    // stays as it is.
    void Append(const char* Bytes, size_t Length, std::string& Out) const;

private:
    bool Fill(int CodePage);

    unsigned char length_[256] = {};
    char utf8_[256][4] = {};
};
