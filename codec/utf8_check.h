// Whether a text is valid UTF-8, asked of it piece by piece as it streams
// past, so that a part of any size is judged without being held whole.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

class Utf8Check {
public:
    // The next bytes of the text; a character may go on into the next piece.
    void Feed(std::string_view Bytes);
    // Whether every byte so far belongs to a well-formed character and none
    // is left waiting for the rest of its character.
    bool Valid() const { return valid_ && needed_ == 0; }
    // Whether the text may still turn out valid: no byte so far was wrong.
    bool Sound() const { return valid_; }

private:
    bool valid_ = true;
    int needed_ = 0;  // continuation bytes the current character still needs
    // The range of the next continuation byte: narrower after some lead
    // bytes, which keeps out overlong forms, surrogates and code points past
    // U+10FFFF, as decoders that read mail (browsers, Python) do.
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
};

// Whether the bytes of in, from where it stands to its end, are well-formed
// UTF-8 (plain ASCII is), read in chunks so that a file of any size takes a
// fixed amount of memory. False as well when the file cannot be read.
bool RestIsUtf8(std::FILE* in);
