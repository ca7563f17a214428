#include "notes_mime_read.h"

#include "notes/notes_api.h"
#include "notes/notes_lmbcs.h"
#include "notes_log.h"
#include "notes_mail_body.h"
#include "rfc822_reader.h"
#include "smime_parts.h"
#include "velcore.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

constexpr char kMessageFile[] = "notemime.eml";

struct RecordRelease {
    std::string workDir;
    void operator()(mdat* Record) const {
        com_Deallocate_All(Record, workDir.c_str());
        delete Record;
    }
};

// A UTF-8 name as the client's LMBCS, which the note's texts are read in;
// a name that does not convert stays.
void NameToLmbcs(char* Name, size_t Cap) {
    std::string lmbcs;
    if (notes::Utf8ToLmbcs(Name, &lmbcs) && lmbcs.size() < Cap) std::memcpy(Name, lmbcs.c_str(), lmbcs.size() + 1);
}

void NamesToLmbcs(mdat* Record) {
    for (int i = 0; i < Record->nparts && i < MAX_PARTS; ++i) {
        mdat_part* part = Record->PartList[i];
        if (!part) continue;
        NameToLmbcs(part->PartName, sizeof part->PartName);
        if (part->SubMsg) NamesToLmbcs(part->SubMsg);
    }
}

// The codec's reading of the message file; null (logged) when it failed.
std::unique_ptr<mdat, RecordRelease> ParseMessage(const std::string& Path, const char* WorkDir) {
    std::FILE* in = std::fopen(Path.c_str(), "rb");
    if (!in) {
        com_Log("VL Warning: cannot open the MIME body %s", Path.c_str());
        return {nullptr, RecordRelease{WorkDir}};
    }
    std::unique_ptr<mdat, RecordRelease> message(new mdat{}, RecordRelease{WorkDir});
    const int parsed = ParseCarriedMessage(in, message.get(), WorkDir);
    std::fclose(in);
    if (parsed == PARSE_OK) return message;
    com_Log("VL Warning: the MIME body of the note could not be read (%d); its text only is kept", parsed);
    return {nullptr, RecordRelease{WorkDir}};
}

// The names of the note's attachments ($FILE items).
std::set<std::string> AttachmentNames(notes::NOTEHANDLE Note) {
    std::set<std::string> names;
    char name[512];
    notes::BLOCKID item;
    notes::DWORD size = 0;
    notes::TIMEDATE created{}, modified{};
    for (notes::WORD i = 0; notes::MessageAttachmentGet(Note, i, &item, name, sizeof name, &size, &created, &modified);
         ++i)
        names.insert(name);
    return names;
}

}  // namespace

int AddMimeBodyParts(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note) {
    const int first = Record->nparts;
    const std::string path = std::string(WorkDir) + kMessageFile;
    if (const notes::STATUS s = notes::MimeBodyGet(Note, path.c_str())) {
        if ((s & notes::ERR_MASK) != notes::ERR_NOT_FOUND) LogNotesWarning("MimeBodyGet", s);
        return first;
    }
    const auto message = ParseMessage(path, WorkDir);
    std::remove(path.c_str());
    if (!message) return first;
    // A part that only stands for one of the note's attachments (empty, of
    // its name) leaves it to the attachment.
    const std::set<std::string> attachments = AttachmentNames(Note);
    bool textSeen = false;
    for (int i = 0; i < message->nparts && i < MAX_PARTS; ++i) {
        mdat_part* part = message->PartList[i];
        if (!part || part->PartType == PART_HEADERS) continue;
        // A signed message's entity goes on, for the writers that keep the
        // signature; other parts left out stay out.
        if (part->PartType == PART_SKIP) {
            if (std::strcmp(part->PartName, kSignedEntityPartName) == 0)
                AddFilePart(Record, WorkDir, PartFilePath(message.get(), WorkDir, i), part->PartName, PART_SKIP);
            continue;
        }
        if (part->PartType == PART_TEXT && !textSeen) {
            textSeen = true;
            continue;
        }
        if (part->SubMsg) {
            // The embedded message's record moves over whole.
            mdat_part* added = com_AllocPart(Record);
            if (!added) {
                com_Log("VL Warning: no part left for an embedded message");
                continue;
            }
            added->PartType = PART_MESSAGE;
            added->SubMsg = std::exchange(part->SubMsg, nullptr);
            NamesToLmbcs(added->SubMsg);
            ++Record->nparts;
            continue;
        }
        NameToLmbcs(part->PartName, sizeof part->PartName);
        if (part->PartType == PART_FILE && part->Len == 0 && attachments.count(part->PartName)) continue;
        mdat_part* added = AddFilePart(Record, WorkDir, PartFilePath(message.get(), WorkDir, i), part->PartName,
                                       part->PartType);
        if (!added) continue;
        std::memcpy(added->ContentId, part->ContentId, sizeof added->ContentId);
        std::memcpy(added->Charset, part->Charset, sizeof added->Charset);
        // Where the part stood (an attachment, a text beside the body); its
        // text is converted as the note's.
        added->PartAux1 = part->PartAux1 & ~PART_CHARSET_MARK_BITS;
    }
    return first;
}
