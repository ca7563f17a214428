// Base64 (RFC 2045 alphabet) for encoded words, base64 files and the
// bodies of base64 parts as the reader copies them.
#pragma once

#include <string>
#include <string_view>

namespace velcore {

// A decoder that takes its input in pieces, as lines of a file arrive.
// Characters outside the alphabet are skipped; '=' ends a group early.
class Base64Decoder {
public:
    // Appends the bytes completed by text to out.
    void Feed(std::string_view text, std::string& out);

private:
    unsigned bits_ = 0;
    int count_ = 0;
};

std::string Base64Encode(std::string_view bytes);

}  // namespace velcore
