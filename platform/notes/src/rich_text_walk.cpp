// The record walker: headers of the three forms, pad bytes after records of
// odd length.
#include <strings.h>

#include <cstring>

#include "notes/notes_api.h"
#include "notes/notes_cd_layout.h"
#include "notes/notes_rich_text.h"
#include "objects.h"
#include "rich_text_records.h"

namespace notes {

STATUS WalkCdRecords(std::string_view value, const std::function<STATUS(const CdRecordHeader&, const char*)>& take) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
    size_t at = 0;
    while (at < value.size()) {
        CdRecordHeader header;
        if (!ReadCdHeader(bytes + at, value.size() - at, &header)) return ERR_BAD_RICH_TEXT;
        if (header.length < CdHeaderSize(header.form) || header.length > value.size() - at) return ERR_BAD_RICH_TEXT;
        if (STATUS s = take(header, value.data() + at)) return s;
        at += header.length + (header.length & 1);
    }
    return NOERROR;
}

STATUS RichTextEnumerate(const void* value, DWORD length, ACTIONROUTINE action, void* context) {
    if ((!value && length) || !action) return ERR_INVALID;
    std::string_view bytes(static_cast<const char*>(value), length);
    return WalkCdRecords(bytes, [&](const CdRecordHeader& header, const char* record) {
        return action(record, header.type, header.length, context);
    });
}

STATUS RichTextItemEnumerate(NOTEHANDLE note, const char* itemName, ACTIONROUTINE action, void* context) {
    return Guarded([&]() -> STATUS {
        if (!note || !itemName || !action) return ERR_INVALID;
        bool found = false;
        for (const StoredItem& item : note->items) {
            if (item.type != TYPE_COMPOSITE || strcasecmp(item.name.c_str(), itemName) != 0) continue;
            found = true;
            if (STATUS s = RichTextEnumerate(item.value.data(), static_cast<DWORD>(item.value.size()), action, context))
                return s;
        }
        return found ? NOERROR : ERR_NOT_FOUND;
    });
}

}  // namespace notes
