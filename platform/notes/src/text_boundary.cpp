#include "notes/notes_text_boundary.h"

#include "notes/notes_lmbcs.h"
#include "text_buffer.h"

namespace notes {

size_t LmbcsWholeCharacters(std::string_view piece) {
    std::u16string wide;
    if (piece.empty() || LmbcsToUtf16(piece, &wide)) return piece.size();
    return LmbcsPrefix(piece, piece.size() - 1);
}

size_t LmbcsTrailBytes(unsigned char first) {
    constexpr unsigned char kLastSingleByteGroup = 0x0F, kUnicodeGroup = 0x14;
    // Tab, line feed and carriage return are themselves in every group.
    if (first == 0 || first == '\t' || first == '\n' || first == '\r') return 0;
    if (first <= kLastSingleByteGroup) return 1;
    // A double-byte group carries a single-byte character with the group
    // byte repeated, so two bytes follow either way; so does a UTF-16 unit.
    if (first <= kUnicodeGroup) return 2;
    return 0;
}

}  // namespace notes
