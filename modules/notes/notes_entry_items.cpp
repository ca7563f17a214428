/*
 * Helpers the entry writers share: reading a record's notes text within the cap of a Notes text,
 * turning categories and multi-line text into items, and attaching part files.
 */
#include "notes_entry_items.h"

#include <strings.h>

#include <cstring>

#include "notes/notes_api.h"
#include "notes_entry_parts.h"
#include "notes_log.h"
#include "notes_mail_body.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "reader_text.h"
#include "velcore.h"

std::string ReadEntryNotes(mdat* Record, const char* WorkDir) {
    char* buffer = DescriptionBuffer();
    if (!buffer) return "";
    buffer[0] = '\0';
    const int length = com_ReadNotes(Record, buffer, kEntryNotesCap + 1, WorkDir);
    std::string text(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    // Under the cap the text is whole. At or over it, the full notes are read again to tell a text
    // of exactly the cap from a longer one that was cut.
    if (text.size() < kEntryNotesCap) return text;
    // Longer notes than a Notes text takes are cut between characters, and
    // the entry is named.
    const size_t whole = ReadWholeNotes(Record, WorkDir).size();
    if (whole <= text.size()) return text;
    // Example: 40000 bytes of notes keep at most 32768 bytes, ending on a whole LMBCS character.
    text = CutOnCharacter(text, kEntryNotesCap);
    com_Log("VL Warning: the notes of \"%s\" cut from %zu to %zu bytes: a Notes text holds no more",
            *Record->DisplayName ? Record->DisplayName : *Record->ApptTitle ? Record->ApptTitle : Record->LastName,
            whole, text.size());
    return text;
}

void WriteCategoryItem(notes::NOTEHANDLE Note, const char* Categories) {
    if (!std::strchr(Categories, ';')) {
        notes::NSFItemSetText(Note, "Categories", Categories, 0xFFFF);
        return;
    }
    std::string rest = Categories;
    // "A;;B;" appends A and B; the empty pieces from a doubled or trailing ';' are skipped. 10 is
    // the length of "Categories".
    for (size_t from = 0; from <= rest.size();) {
        const size_t cut = rest.find(';', from);
        const std::string entry = rest.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
        if (!entry.empty())
            notes::ItemListAppend(Note, true, "Categories", 10, entry.c_str(), static_cast<notes::WORD>(entry.size()));
        if (cut == std::string::npos) break;
        from = cut + 1;
    }
}

std::string NotesLines(const char* Text, char Drop, char Break, size_t Max) {
    std::string lines;
    // Max is checked before each byte is added, so the result holds at most Max bytes; dropped
    // bytes do not count toward it.
    for (const char* p = Text; *p && lines.size() < Max; ++p) {
        if (*p == Drop) continue;
        lines += *p == Break ? '\0' : *p;
    }
    return lines;
}

notes::STATUS SetLinesItem(notes::NOTEHANDLE Note, const char* Item, const std::string& Lines) {
    // The explicit length keeps embedded zero bytes as line breaks. It is capped at 0xFFFE to fit
    // the WORD.
    const size_t length = Lines.size() < 0xFFFE ? Lines.size() : 0xFFFE;
    return notes::NSFItemSetText(Note, Item, Lines.data(), static_cast<notes::WORD>(length));
}

void AttachEntryPart(notes::NOTEHANDLE Note, const mdat* Record, int Index, const char* WorkDir, const char* Name) {
    const std::string path = PartFilePath(Record, WorkDir, Index);
    // 5 is the length of "$FILE".
    if (notes::STATUS status = notes::NSFNoteAttachFile(Note, "$FILE", 5, path.c_str(), Name, 0))
        LogNotesError("NSFNoteAttachFile", status);
}

std::string AttachFileParts(notes::NOTEHANDLE Note, const mdat* Record, const char* WorkDir) {
    std::string htmlBody;
    for (int i = 0; i < Record->nparts && i < MAX_PARTS; ++i) {
        const mdat_part* part = Record->PartList[i];
        if (!part) continue;
        NOTES_DEBUG("debug: part type=%d, name=%s", part->PartType, part->PartName);
        if (part->PartType != PART_FILE) continue;
        // When several parts are named "text.htm", the path of the last one is returned.
        if (strcasecmp(part->PartName, "text.htm") == 0) htmlBody = PartFilePath(Record, WorkDir, i);
        else AttachEntryPart(Note, Record, i, WorkDir, part->PartName);
    }
    return htmlBody;
}
