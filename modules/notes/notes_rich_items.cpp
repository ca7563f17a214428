/*
 * Walks every item of one name on a note and hands the raw value of each rich-text item to the
 * callback, in the order the item lookups return them.
 */
#include "notes_rich_items.h"

#include "notes/notes_api.h"

#include <cstring>

void EachRichTextItem(notes::NOTEHANDLE Note, const char* Name, const std::function<void(std::string_view)>& Take) {
    const auto nameLength = static_cast<notes::WORD>(std::strlen(Name));
    notes::BLOCKID item;
    notes::WORD type = 0;
    notes::DWORD length = 0;
    // The walk follows ItemInfoNext from the last found item and ends at the first lookup that
    // answers anything but NOERROR.
    for (notes::STATUS s = notes::ItemInfo(Note, Name, nameLength, &item, &type, &length); s == notes::NOERROR;
         s = notes::ItemInfoNext(Note, item, Name, nameLength, &item, &type, &length)) {
        // Items of the same name but another type are passed over, as is any item whose ItemQuery
        // fails.
        if (type != notes::TYPE_COMPOSITE) continue;
        char name[64];
        notes::WORD queriedLength = 0, flags = 0;
        const void* value = nullptr;
        notes::DWORD valueLength = 0;
        if (notes::ItemQuery(Note, item, name, sizeof name, &queriedLength, &type, &flags, &value, &valueLength) ==
            notes::NOERROR)
            Take(std::string_view(static_cast<const char*>(value), valueLength));
    }
}
