// Attachments: kept in the database beside their note; an attachment name is
// a name only, never a path of ours.
#include <algorithm>
#include <cstdio>

#include "notes/notes_attachment_info.h"
#include "com/fault_knobs.h"
#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "notes/notes_lmbcs.h"
#include "objects.h"
#include "text_buffer.h"

namespace notes {
namespace {

constexpr char kFileItem[] = "$FILE";

// The bare name: what follows the last '/' or '\'; control characters out.
// The name is LMBCS, whose group bytes lie below 0x20 and whose double-byte
// characters may end in a byte that is '\': it is cut as characters.
std::string BareName(const std::string& name) {
    std::u16string wide;
    if (!LmbcsToUtf16(name, &wide)) {
        // Bytes that are no LMBCS are cut as bytes.
        std::string bare = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
        std::erase_if(bare, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        return bare == "." || bare == ".." ? "" : bare;
    }
    const size_t slash = wide.find_last_of(u"/\\");
    std::u16string bare = wide.substr(slash == std::u16string::npos ? 0 : slash + 1);
    std::erase_if(bare, [](char16_t c) { return c < 0x20; });
    std::string lmbcs;
    if (bare == u"." || bare == u".." || !Utf16ToLmbcs(bare, &lmbcs)) return "";
    return lmbcs;
}

const StoredItem* ItemAt(NOTEHANDLE note, BLOCKID item) {
    if (!note || item.note != note || item.index < 0 || static_cast<size_t>(item.index) >= note->items.size())
        return nullptr;
    return &note->items[static_cast<size_t>(item.index)];
}

}  // namespace

STATUS NSFNoteAttachFile(NOTEHANDLE note, const char*, WORD, const char* path, const char* attachmentName, WORD) {
    return Guarded([&]() -> STATUS {
        if (!note || !path) return ERR_INVALID;
        if (com::TakeFault(Faults().busyOnAttach)) return ERR_BUSY;
        if (com::TakeFault(Faults().failAttach)) return ERR_NO_SUCH_FILE;
        std::string name = BareName(attachmentName && *attachmentName ? attachmentName : path);
        if (name.empty()) return ERR_INVALID;
        for (const auto& [taken, content] : note->newAttachments)
            if (taken == name) return ERR_EXISTS;
        auto spool = AttachmentSpool::FromFile(path);
        if (!spool) return ERR_NO_SUCH_FILE;
        if (spool->size() > 0xFFFFFFFF) return ERR_INVALID;  // the size field has 32 bits
        AttachmentInfo info;
        info.name = name;
        info.size = static_cast<DWORD>(spool->size());
        info.created = info.modified = Now();
        note->items.push_back({kFileItem, TYPE_OBJECT, ITEM_SUMMARY, MakeAttachmentInfo(info)});
        note->newAttachments.emplace_back(name, std::move(spool));
        return NOERROR;
    });
}

bool MessageAttachmentGet(NOTEHANDLE note, WORD index, BLOCKID* item, char* name, WORD capacity, DWORD* size,
                          TIMEDATE* created, TIMEDATE* modified) {
    if (!note) return false;
    WORD seen = 0;
    for (size_t i = 0; i < note->items.size(); ++i) {
        const StoredItem& it = note->items[i];
        AttachmentInfo info;
        if (it.type != TYPE_OBJECT || !ReadAttachmentInfo(it.value, &info)) continue;
        if (seen++ != index) continue;
        if (item) *item = BLOCKID{note, static_cast<int>(i)};
        if (name) CopyText(info.name, name, capacity);
        if (size) *size = info.size;
        if (created) *created = info.created;
        if (modified) *modified = info.modified;
        return true;
    }
    return false;
}

STATUS NSFNoteExtractFile(NOTEHANDLE note, BLOCKID item, const char* path, void*) {
    return Guarded([&]() -> STATUS {
        const StoredItem* it = ItemAt(note, item);
        AttachmentInfo info;
        if (!it || !path || it->type != TYPE_OBJECT || !ReadAttachmentInfo(it->value, &info)) return ERR_INVALID;
        if (com::TakeFault(Faults().failExtract)) return ERR_EXTRACT_FAILED;
        std::FILE* out = std::fopen(path, "wb");
        if (!out) return ERR_EXTRACT_FAILED;
        auto write = [&](const char* bytes, size_t n) { return std::fwrite(bytes, 1, n, out) == n; };
        auto pending = std::find_if(note->newAttachments.begin(), note->newAttachments.end(),
                                    [&](const auto& a) { return a.first == info.name; });
        bool copied = false;
        try {
            copied = pending != note->newAttachments.end()
                         ? pending->second->CopyTo(write)
                         : note->db->store->ReadAttachment(note->row.id, info.name, write);
        } catch (...) {
            std::fclose(out);
            std::remove(path);
            throw;
        }
        bool closed = std::fclose(out) == 0;
        if (copied && closed) return NOERROR;
        std::remove(path);  // no partial file left looking like the attachment
        return ERR_EXTRACT_FAILED;
    });
}

STATUS MailExtractMessageAttachment(NOTEHANDLE note, BLOCKID item, const char* path) {
    return NSFNoteExtractFile(note, item, path, nullptr);
}

}  // namespace notes
