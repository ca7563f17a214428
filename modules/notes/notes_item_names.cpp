/*
 * Walks a note's items with the client's item iteration and stops at the first name that fails the
 * character check. The caller thus learns of a damaged name before it relies on the note's items.
 */
#include "notes_item_names.h"

namespace {

bool IsItemNameAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '.' || c == '-';
}

// Bytes outside printable ASCII belong to characters of other scripts
// (LMBCS groups and their bytes), which this check does not judge.
bool IsNotesItemName(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // "Sub ject" fails on its blank. Control bytes below 0x20 and any byte from 0x80 up pass
        // unjudged.
        if (byte >= 0x20 && byte < 0x80 && !IsItemNameAscii(byte)) return false;
    }
    return true;
}

}  // namespace

bool NoteItemNamesWhole(notes::NOTEHANDLE Note, std::string* damaged) {
    notes::BLOCKID item{};
    notes::STATUS status = notes::ItemInfo(Note, nullptr, 0, &item, nullptr, nullptr);
    while (status == notes::NOERROR) {
        char name[256] = {};
        notes::WORD length = 0;
        // An item whose name cannot be queried is skipped, not reported. The name is taken as
        // exactly length bytes of the buffer.
        if (notes::ItemQuery(Note, item, name, sizeof name, &length, nullptr, nullptr, nullptr, nullptr) ==
                notes::NOERROR &&
            !IsNotesItemName(std::string(name, length))) {
            *damaged = std::string(name, length);
            return false;
        }
        status = notes::ItemInfoNext(Note, item, nullptr, 0, &item, nullptr, nullptr);
    }
    return true;
}
