// Where an LMBCS text read in pieces may be cut.
#pragma once

#include <cstddef>
#include <string_view>

namespace notes {

// The bytes of the whole characters at the start of an LMBCS piece: a
// character that the piece's end cuts short is left out (it begins the next
// piece). A piece that decodes to its end is whole.
size_t LmbcsWholeCharacters(std::string_view piece);

// How many bytes follow the first byte of an LMBCS character: a group byte
// is followed by the character's one or two bytes in that group (a byte
// there, 0xFF included, is no character of its own), any other byte stands
// alone.
size_t LmbcsTrailBytes(unsigned char first);

}  // namespace notes
