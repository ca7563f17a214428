/*
 * Helpers for reading a stored entry note back into a record and for filling the record's parts.
 * They open a note by id; read text, list and number items within caps; give the originator id as
 * UNID text; and copy text into fixed fields without splitting an LMBCS character. They also
 * export the body as a description and add RTF, embedded-object and attachment parts.
 */
#include "notes_entry_parts.h"

#include "notes/notes_api.h"
#include "notes_log.h"
#include "notes_mail_body.h"
#include "notes_mail_reader.h"
#include "notes_ole.h"
#include "notes_rtf_export.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "rich_text_html.h"
#include "velcore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr int kMaxEntryAttachments = 100;
constexpr size_t kAttachmentNameCap = 127;

}  // namespace

// Nulling the handle makes a second Close do nothing.
void NoteCloser::Close() {
    if (note) notes::NSFNoteClose(note);
    note = nullptr;
}

notes::NOTEHANDLE OpenEntryNote(notes::NOTEID Id) {
    notes::NOTEHANDLE handle = nullptr;
    if (notes::STATUS s = notes::NSFNoteOpen(gSession.db, Id, 0, &handle)) {
        LogNotesError("NSFNoteOpen", s);
        return nullptr;
    }
    return handle;
}

std::string NoteText(notes::NOTEHANDLE Note, const char* Item, size_t Cap) {
    // One byte beyond Cap is read, and the result keeps at most Cap bytes; the buffer length given
    // to the call never exceeds 0xFFFF.
    std::string text(Cap + 1, '\0');
    const notes::WORD n =
        notes::ItemTextRead(Note, Item, text.data(), static_cast<notes::WORD>(std::min<size_t>(text.size(), 0xFFFF)));
    text.resize(std::min<size_t>(n, Cap));
    return text;
}

std::string NoteListText(notes::NOTEHANDLE Note, const char* Item, char Separator, size_t Cap) {
    std::string text(Cap + 1, '\0');
    const notes::WORD n = notes::ItemAsText(Note, Item, Separator, text.data(),
                                            static_cast<notes::WORD>(std::min<size_t>(text.size(), 0xFFFF)));
    text.resize(std::min<size_t>(n, Cap));
    return text;
}

int NoteNumberText(notes::NOTEHANDLE Note, const char* Item, int Fallback) {
    double number = 0;
    // A number item is truncated, so 12.7 gives 12. A missing item gives Fallback, and a text item
    // is parsed with atoi, which gives 0 when it is not numeric.
    if (notes::ItemNumberRead(Note, Item, &number)) return static_cast<int>(number);
    if (!notes::ItemIsPresent(Note, Item)) return Fallback;
    return std::atoi(NoteText(Note, Item, 32).c_str());
}

std::string OriginatorText(notes::NOTEHANDLE Note) {
    notes::ORIGINATORID oid{};
    // The File and Note parts of the OID make up the UNID.
    notes::NoteInfoGet(Note, notes::NOTE_OID, &oid);
    return UnidText(notes::UNID{oid.File, oid.Note});
}

void CopyField(char* Field, size_t Cap, const std::string& Text) {
    // Cap counts the terminator, so Field needs Cap bytes; zero-byte line breaks become '\n'.
    std::string text = CutOnCharacter(Text, Cap - 1);
    for (char& c : text)
        if (c == '\0') c = '\n';
    std::memcpy(Field, text.data(), text.size());
    Field[text.size()] = '\0';
}

std::string CutOnCharacter(const std::string& Text, size_t Cap) {
    if (Text.size() <= Cap) return Text;
    size_t end = 0;
    while (end < Text.size()) {
        // Advances by whole characters: with Cap 5 and a two-byte character at offset 4, the text
        // ends after 4 bytes.
        const size_t length = LmbcsCharacterLength(static_cast<unsigned char>(Text[end]));
        if (end + length > Cap) break;
        end += length;
    }
    return Text.substr(0, end);
}

std::string BodyDescription(notes::NOTEHANDLE Note, const char* WorkDir, const char* FileName,
                            const std::string& Prefix, bool* Opened) {
    // The body is exported to FileName in WorkDir and read back. Opened stays true when no export
    // happens and turns false only when the exported file cannot be opened.
    const std::string path = std::string(WorkDir) + FileName;
    notes::DWORD length = 0;
    std::string text = Prefix;
    *Opened = true;
    // Not wrapped: a description keeps its lines as they were written.
    if (notes::STATUS s = notes::MailGetMessageBodyText(Note, nullptr, 0, path.c_str(), &length)) {
        // A note without a body has no text to add.
        if ((s & notes::ERR_MASK) != notes::ERR_NOT_FOUND) LogNotesError("MailGetMessageBodyText", s);
        return text;
    }
    std::FILE* in = std::fopen(path.c_str(), "rb");
    *Opened = in != nullptr;
    if (!in) return text;
    // The whole body: a description is a part file, which holds any length.
    for (int c; (c = std::fgetc(in)) != EOF;) {
        // Each zero byte, a line break of the export, becomes CRLF.
        if (c == '\0') text += "\r\n";
        else text += static_cast<char>(c);
    }
    std::fclose(in);
    std::remove(path.c_str());
    // The export ends the last line too; the description did not.
    if (text.size() >= Prefix.size() + 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    return text;
}

bool WriteDescription(mdat* Record, const std::string& Description, const char* WorkDir) {
    if (!com_WriteNotes(Record, Description.c_str(), WorkDir)) {
        com_Log("VL Warning: description not stored");
        return false;
    }
    // When the text has no LMBCS group byte, the record's last part is marked CP850.
    bool groupBytes = false;
    for (unsigned char c : Description)
        if (IsLmbcsGroupByte(c)) groupBytes = true;
    if (!groupBytes && Record->nparts > 0 && Record->PartList[Record->nparts - 1])
        com_strncpy(Record->PartList[Record->nparts - 1]->Charset, "CP850",
                    sizeof Record->PartList[0]->Charset - 1);
    return true;
}

void AddExportedRtfPart(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note, const char* PartName) {
    // Does nothing unless gNotes.exRtf is set; the export goes through temp.rtf in WorkDir.
    if (!gNotes.exRtf) return;
    const std::string rtf = std::string(WorkDir) + "temp.rtf";
    if (ExportBodyRtf(Note, WorkDir, rtf)) AddFilePart(Record, WorkDir, rtf, PartName, PART_FILE);
}

void AddEmbeddedObjects(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note) {
    AddObjectParts(Record, WorkDir, ExtractNoteObjects(Note, WorkDir), nullptr);
}

void AddNoteAttachments(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note) {
    // Tries up to 100 attachment indexes and stops at the first one MessageAttachmentGet fails on;
    // skipped names still use up an index.
    for (int i = 0; i < kMaxEntryAttachments; ++i) {
        notes::BLOCKID item;
        char name[512] = "";
        notes::DWORD size = 0;
        notes::TIMEDATE created{}, modified{};
        if (!notes::MessageAttachmentGet(Note, static_cast<notes::WORD>(i), &item, name, sizeof name, &size, &created,
                                         &modified))
            return;
        // Attachments whose names start with "STG" or "EXT" are not turned into parts.
        if (std::strncmp(name, "STG", 3) == 0 || std::strncmp(name, "EXT", 3) == 0) continue;
        if (Record->nparts >= MAX_PARTS) {
            com_Log("VL Warning: no part left for attachment %s", name);
            return;
        }
        // The file goes to the path of the next part number. It is removed when extraction or part
        // allocation fails; after a failed extraction the loop moves on to the next attachment.
        const std::string target = PartFilePath(Record, WorkDir, Record->nparts);
        if (notes::STATUS s = notes::MailExtractMessageAttachment(Note, item, target.c_str())) {
            LogNotesError("MailExtractMessageAttachment", s);
            std::remove(target.c_str());
            continue;
        }
        mdat_part* part = com_AllocPart(Record);
        if (!part) {
            std::remove(target.c_str());
            com_Log("VL Warning: no part left for attachment %s", name);
            return;
        }
        com_strncpy(part->PartName, name, kAttachmentNameCap);
        part->PartType = PART_FILE;
        struct stat st{};
        // Len is the extracted file's size, or 0 when stat fails; nparts is raised here, after
        // com_AllocPart.
        part->Len = stat(target.c_str(), &st) == 0 ? static_cast<int>(st.st_size) : 0;
        ++Record->nparts;
    }
}
