/*
 * Makes one FldRecord into the message record. It fills subject and sender in UTF-8, then writes
 * the text part through SplitFldText, which also takes the recipients, then copies the attachments
 * into further parts. Each part file is numbered by r->nparts at the time it is made, so the text
 * part comes before the attachments, in list order. The answer tells ConvertFolder whether to end
 * the folder, fail only this item, or hand the item on.
 */
#include "fld_items.h"

#include "field_text.h"
#include "fld_text.h"
#include "module.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Local date and time of a record as UTC: the zone's bias with its sign, less
// the daylight shift in daylight time.
FILETIME RecordDate(const FldRecord& rec, const ZoneBiases& zone) {
    // When the date cannot be built, the zero FILETIME is returned and no offset is applied.
    FILETIME date{};
    if (!com_Create_FileTime(rec.month, rec.day, rec.year, rec.hour, rec.minute, 0, &date))
        return date;
    com_OffsetFileTimeVal(&date, zone.bias);
    // The daylight test is made on the time already shifted by the bias.
    if (com_DateIsDST(&date, nullptr)) com_OffsetFileTimeVal(&date, -zone.daylightShift);
    return date;
}

std::string PartFile(const char* workDir, const mdat* r, int index) {
    char name[64];
    std::snprintf(name, sizeof name, PART_FILE_FORMAT, "", r->Gen, index);
    return std::string(workDir) + name;
}

enum class Attached { Added, Unreadable, Refused };

// Copies one attachment file into the record's next part.
Attached AddAttachment(mdat* r, const char* workDir, const std::string& from,
                       const std::string& name) {
    // The index is nparts before allocation, and nparts goes up only on success, so after a
    // failure the next attachment reuses the same part file name.
    const std::string to = PartFile(workDir, r, r->nparts);
    const long long copied = com_fcopy(from.c_str(), to.c_str());
    if (copied < 0) {
        com_Log("VL Warning: attachment file %s cannot be read", from.c_str());
        // Removes whatever part of the copy was written, so no stray part file is left behind.
        std::remove(to.c_str());
        return Attached::Unreadable;
    }
    mdat_part* p = com_AllocPart(r);
    if (!p) {
        std::remove(to.c_str());
        return Attached::Refused;
    }
    // Copies larger than INT32_MAX bytes are recorded as INT32_MAX, since Len is an int.
    p->Len = static_cast<int>(std::min<long long>(copied, INT32_MAX));
    p->PartType = PART_FILE;
    com_strncpy(p->PartName, name.c_str(), sizeof p->PartName - 1);
    ++r->nparts;
    return Attached::Added;
}

// The attachments of a record: *Named gets how many it names. Refused when
// velcore refused the part of a single attachment, Unreadable when a file
// the record names (an attachment or its list) cannot be read.
Attached AddAttachments(mdat* r, const char* workDir, const std::string& fldDir, const FldRecord& rec,
                        int* Named) {
    *Named = 0;
    // No attachment file: nothing is added and *Named stays 0.
    if (rec.attachFile.empty()) return Attached::Added;
    // A name that does not start with '+' names one attachment directly, and its result, Refused
    // included, is the result.
    if (rec.attachName.empty() || rec.attachName[0] != '+') {
        *Named = 1;
        return AddAttachment(r, workDir, fldDir + rec.attachFile, FldTextUtf8(rec.attachName));
    }
    const std::string listPath = fldDir + rec.attachFile;
    std::FILE* list = std::fopen(listPath.c_str(), "rb");
    if (!list) {
        com_Log("VL Warning: attachment list file %s cannot be read", listPath.c_str());
        return Attached::Unreadable;
    }
    Attached result = Attached::Added;
    char entry[kFldListEntrySize];
    // The list holds fixed 26-byte entries: a 13-byte file name, then a 13-byte display name. A
    // shorter entry at the end of the list is ignored.
    while (std::fread(entry, 1, sizeof entry, list) == sizeof entry) {
        ++*Named;
        const std::string file = BareFldFileName(FieldText(entry, 13));
        // An entry with an empty file name still counts in *Named but adds no part.
        if (file.empty()) continue;
        const Attached added =
            AddAttachment(r, workDir, fldDir + file, FldTextUtf8(FieldText(entry + 13, 13)));
        // A refused part stops the list, and Refused is returned even if earlier entries were
        // unreadable.
        if (added == Attached::Refused) break;
        if (added == Attached::Unreadable) result = Attached::Unreadable;
    }
    if (std::ferror(list)) result = Attached::Unreadable;
    std::fclose(list);
    return result;
}

}  // namespace

int FillFldItem(const MhsState& m, mdat* r, const FldRecord& rec, const char* workDir,
                int recipLimit, int* attachments) {
    const std::string subject = FldTextUtf8(rec.subject);
    com_strncpy(r->Subject, subject.c_str(), sizeof r->Subject - 1);
    if (m.listSubjects) com_Log("ExpressIT subject: %s", subject.c_str());
    std::string sender = FldTextUtf8(rec.senderName);
    // The sender falls back from the name field, to the sender field's text before '{', to the
    // logged-on user's name.
    if (sender.empty()) sender = FldTextUtf8(rec.senderField.substr(0, rec.senderField.find('{')));
    if (sender.empty()) sender = m.userName;
    if (!rec.senderField.empty())
        com_strncpy(r->SenderEmail, FldAddress(rec.senderField).c_str(), sizeof r->SenderEmail - 1);
    // A sender beginning "MAIL@INTERNET" is replaced by the address copied just above, which stays
    // as com_ResetObject left it when the sender field is empty.
    if (sender.rfind("MAIL@INTERNET", 0) == 0) sender = FieldText(r->SenderEmail);
    com_strncpy(r->SenderName, sender.c_str(), sizeof r->SenderName - 1);

    std::string source;
    const std::string scratch = std::string(workDir) + "msgtxt.tmp";
    if (rec.textInFile) {
        // A name that cleans to nothing names no file (not the directory).
        source = rec.textFile.empty() ? "" : m.fldDir + rec.textFile;
    } else {
        std::FILE* f = std::fopen(scratch.c_str(), "wb");
        // Returns before any part is allocated, so the record holds no part of this item.
        if (!f) return FLD_FOLDER_NO_SCRATCH_FILE;
        for (const std::string& line : rec.textLines) {
            char raw[kFldLineWidth] = {};
            // Each line is cut or zero-padded to 77 bytes, giving SplitFldText fixed-width lines.
            // A 5-byte line is written as 5 bytes and 72 zeros.
            std::memcpy(raw, line.data(), std::min(line.size(), sizeof raw));
            std::fwrite(raw, 1, sizeof raw, f);
        }
        std::fclose(f);
        source = scratch;
    }
    mdat_part* text = com_AllocPart(r);
    if (!text) return FLD_FOLDER_NO_TEXT_PART;
    // The part index is taken before nparts is incremented, the same scheme AddAttachment uses.
    const std::string partFile = PartFile(workDir, r, r->nparts);
    const bool textWritten = SplitFldText(r, source, partFile, recipLimit) == 0;
    // A failed text still counts as a part, and the attachments are still added. The item is
    // reported unreadable only after them.
    if (!textWritten) com_Log("VL Error: Unable to create %s", partFile.c_str());
    if (!rec.textInFile) std::remove(scratch.c_str());
    int size = 0;
    com_GetFileSize(partFile.c_str(), &size);
    text->Len = size;
    text->PartType = PART_TEXT;
    com_strncpy(text->PartName, "Message Text", sizeof text->PartName - 1);
    ++r->nparts;

    const Attached attached = AddAttachments(r, workDir, m.fldDir, rec, attachments);
    // A refused attachment part ends the folder before the unreadable checks are made.
    if (attached == Attached::Refused) return FLD_FOLDER_REFUSED;
    // The date is set before the unreadable returns, so a failed item also carries it.
    r->MsgDate = RecordDate(rec, m.zone);
    if (!textWritten) return FLD_ITEM_UNREADABLE;
    if (attached == Attached::Unreadable) {
        com_Log("VL Error: an attachment of \"%s\" cannot be read; the message is not converted",
                subject.c_str());
        return FLD_ITEM_UNREADABLE;
    }
    return FLD_FOLDER_DONE;
}

