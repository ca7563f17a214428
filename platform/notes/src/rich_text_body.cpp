// Rich-text bodies and files of records: a body written out record by
// record, a file of records appended as a body value, and the plain text of
// rich text.
#include <strings.h>

#include <cstdio>

#include "file_bytes.h"
#include "notes/notes_api.h"
#include "notes/notes_cd_layout.h"
#include "notes/notes_rich_text.h"
#include "objects.h"
#include "rich_text_records.h"
#include "rich_text_text.h"

namespace notes {
namespace {

bool HasRichText(NOTEHANDLE note, const char* name) {
    for (const StoredItem& item : note->items)
        if (item.type == TYPE_COMPOSITE && strcasecmp(item.name.c_str(), name) == 0) return true;
    return false;
}

}  // namespace

bool RichTextPlainText(std::string_view value, std::string* text) {
    bool inParagraph = false;
    return WalkCdRecords(value, [&](const CdRecordHeader& header, const char* record) -> STATUS {
               if (header.type == SIG_CD_PARAGRAPH) {
                   if (inParagraph) *text += '\n';
                   inParagraph = true;
               } else if ((header.type == SIG_CD_TEXT || header.type == SIG_CD_TEXT2) && header.length > 8) {
                   for (const char* c = record + 8; c < record + header.length; ++c) *text += *c ? *c : '\n';
                   inParagraph = true;
               }
               return NOERROR;
           }) == NOERROR;
}

STATUS BodyToCdFile(NOTEHANDLE note, const char* itemName, const char* path) {
    return Guarded([&]() -> STATUS {
        if (!note || !path) return ERR_INVALID;
        const char* name = itemName ? itemName : HasRichText(note, "Body") ? "Body" : "$BODY";
        if (!HasRichText(note, name)) return ERR_NOT_FOUND;
        std::FILE* out = std::fopen(path, "wb");
        if (!out) return ERR_CANT_CREATE;
        STATUS status = NOERROR;
        for (const StoredItem& item : note->items) {
            if (status || item.type != TYPE_COMPOSITE || strcasecmp(item.name.c_str(), name) != 0) continue;
            status = WalkCdRecords(item.value, [&](const CdRecordHeader& header, const char* record) -> STATUS {
                // Every record at an even offset of the file, whatever the value held.
                bool ok = std::fwrite(record, 1, header.length, out) == header.length &&
                          (!(header.length & 1) || std::fputc(0, out) != EOF);
                return ok ? NOERROR : ERR_CANT_CREATE;
            });
        }
        if (std::fclose(out) != 0 && !status) status = ERR_CANT_CREATE;
        if (status) std::remove(path);
        return status;
    });
}

STATUS MailAddMessageBodyComposite(NOTEHANDLE note, const char* itemName, const char* path) {
    return Guarded([&]() -> STATUS {
        if (!note || !path) return ERR_INVALID;
        std::string records;
        if (!ReadFileBytes(path, &records)) return ERR_NO_SUCH_FILE;
        int count = 0;
        STATUS walked = WalkCdRecords(records, [&](const CdRecordHeader&, const char*) -> STATUS {
            ++count;
            return NOERROR;
        });
        if (walked || count == 0) return ERR_BAD_RICH_TEXT;
        note->items.push_back({itemName ? itemName : "Body", TYPE_COMPOSITE, 0, std::move(records)});
        return NOERROR;
    });
}

}  // namespace notes
