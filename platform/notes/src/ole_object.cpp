// Embedded OLE objects, kept as attachments named by their object name.
#include "notes/notes_ole_object.h"

#include "notes/notes_api.h"
#include "notes/notes_attachment_info.h"
#include "objects.h"

namespace notes {

STATUS OleObjectExtract(const char* path, NOTEHANDLE note, const char* objectName) {
    return Guarded([&]() -> STATUS {
        if (!path || !note || !objectName || !*objectName) return ERR_INVALID;
        for (size_t i = 0; i < note->items.size(); ++i) {
            AttachmentInfo info;
            const StoredItem& item = note->items[i];
            if (item.type == TYPE_OBJECT && ReadAttachmentInfo(item.value, &info) && info.name == objectName)
                return NSFNoteExtractFile(note, BLOCKID{note, static_cast<int>(i)}, path, nullptr);
        }
        return ERR_NOT_FOUND;
    });
}

}  // namespace notes
