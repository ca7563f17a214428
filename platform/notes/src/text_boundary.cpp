/*
 * Gives the length of a piece's whole LMBCS characters: all of it when it translates, otherwise a
 * shorter prefix that splits no group.
 */
#include "notes/notes_text_boundary.h"

#include "notes/notes_lmbcs.h"
#include "text_buffer.h"

namespace notes {

size_t LmbcsWholeCharacters(std::string_view piece) {
    std::u16string wide;
    if (piece.empty() || LmbcsToUtf16(piece, &wide)) return piece.size();
    return LmbcsPrefix(piece, piece.size() - 1);
}

}  // namespace notes
