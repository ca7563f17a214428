// Where an LMBCS text read in pieces may be cut.
#pragma once

#include <cstddef>
#include <string_view>

namespace notes {

// The bytes of the whole characters at the start of an LMBCS piece: a
// character that the piece's end cuts short is left out (it begins the next
// piece). A piece that decodes to its end is whole.
size_t LmbcsWholeCharacters(std::string_view piece);

}  // namespace notes
