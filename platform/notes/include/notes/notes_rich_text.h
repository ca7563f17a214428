// Rich text: walking the CD records of rich-text values, reading a record's
// fields, rich-text bodies to and from files of records, OLE objects.
// Record layouts are in notes_cd_layout.h.
#pragma once

#include "notes/notes_status.h"
#include "notes/notes_types.h"

namespace notes {

// Called for each record: its bytes (header included), type as the layout
// table names it and length; a nonzero answer ends the walk with it.
using ACTIONROUTINE = STATUS (*)(const char* record, WORD recordType, DWORD recordLength, void* context);

// Walks the records of one rich-text value (without its type word) in
// order. A record whose length is below its header or runs past the value
// ends the walk with ERR_BAD_RICH_TEXT.
STATUS RichTextEnumerate(const void* value, DWORD length, ACTIONROUTINE action, void* context);
// Walks every value of the rich-text items of that name in order;
// ERR_NOT_FOUND when the note has none.
STATUS RichTextItemEnumerate(NOTEHANDLE note, const char* itemName, ACTIONROUTINE action, void* context);

constexpr int CD_MAX_FIELDS = 24;
struct CDFIELD {
    const char* Name;
    WORD Offset;  // from the record's first byte
    WORD Width;
    DWORD Value;  // the integer of a field of 1, 2 or 4 bytes; else 0
};
struct CDFIELDS {
    WORD Count = 0;
    CDFIELD Field[CD_MAX_FIELDS];
    // The bytes behind the fixed part (text, names, data).
    const char* Variable = nullptr;
    DWORD VariableLength = 0;
};
// The fields of a record of the given type (a walker type or a stored-record
// number) in the table's order. ERR_BAD_RICH_TEXT when the record is shorter
// than its fixed part or its header is not of the type's form; ERR_INVALID
// for a type the table does not know.
STATUS StoredRecordRead(const void* record, DWORD length, WORD recordType, CDFIELDS* fields);
// A field's value by name; 0 when the record has no such field.
DWORD CdFieldValue(const CDFIELDS* fields, const char* name);

// Writes the records of the body item (itemName null: "Body", else
// "$BODY") to path as a file of records, each at an even offset.
STATUS BodyToCdFile(NOTEHANDLE note, const char* itemName, const char* path);
// Appends the records of a file of records to the body item (itemName null:
// "Body") as a rich-text value; ERR_BAD_RICH_TEXT when the file holds no
// valid record or a record that is not valid.
STATUS MailAddMessageBodyComposite(NOTEHANDLE note, const char* itemName, const char* path);

}  // namespace notes
