// A record's fields by the layout table.
#include <strings.h>

#include "notes/notes_cd_layout.h"
#include "notes/notes_rich_text.h"
#include "rich_text_records.h"

namespace notes {

// Checks the header against the layout for recordType, then lists every layout field with its
// value; ERR_INVALID for null arguments or an unknown layout, ERR_BAD_RICH_TEXT for a header that
// disagrees.
STATUS StoredRecordRead(const void* record, DWORD length, WORD recordType, CDFIELDS* fields) {
    if (!record || !fields) return ERR_INVALID;
    const CdLayout* layout = FindCdLayout(recordType);
    // The cap keeps Count within CD_MAX_FIELDS while the loop below fills the Field array.
    if (!layout || layout->fields.size() > CD_MAX_FIELDS) return ERR_INVALID;
    const auto* bytes = static_cast<const unsigned char*>(record);
    CdRecordHeader header;
    // Only the low byte of the type is compared, and the length bounds keep VariableLength below
    // from underflowing.
    if (!ReadCdHeader(bytes, length, &header) || header.form != layout->header ||
        (header.type & 0xFF) != (layout->type & 0xFF) || header.length > length || header.length < layout->fixedSize)
        return ERR_BAD_RICH_TEXT;
    fields->Count = 0;
    for (const CdField& f : layout->fields) {
        DWORD value = 0;
        // Values are little-endian, so bytes 34 12 give 0x1234; fields wider than 4 bytes are
        // still listed, with Value 0.
        if (f.width <= 4)
            for (WORD i = 0; i < f.width; ++i) value |= static_cast<DWORD>(bytes[f.offset + i]) << (8 * i);
        fields->Field[fields->Count++] = CDFIELD{f.name, f.offset, f.width, value};
    }
    fields->Variable = static_cast<const char*>(record) + layout->fixedSize;
    fields->VariableLength = header.length - layout->fixedSize;
    return NOERROR;
}

// Returns the first case-insensitive match; an unknown name also gives 0.
DWORD CdFieldValue(const CDFIELDS* fields, const char* name) {
    if (!fields || !name) return 0;
    for (WORD i = 0; i < fields->Count; ++i)
        if (strcasecmp(fields->Field[i].Name, name) == 0) return fields->Field[i].Value;
    return 0;
}

}  // namespace notes
