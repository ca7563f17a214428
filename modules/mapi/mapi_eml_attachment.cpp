#include "mapi_eml_attachment.h"

#include "mapi_settings.h"
#include "rfc822_reader.h"
#include "smime_parts.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr size_t kSniffBytes = 2000;

// Numbers the debug copies of the process.
int& DebugCopies() {
    static int count = 0;
    return count;
}

void KeepDebugCopy(const char* path) {
    char baseDir[1024] = "";
    com_GetGlobal(GLOBAL_BASEDIR, baseDir, sizeof baseDir);
    const std::string copy = std::string(baseDir) + "debug/" + Settings().dataDebugName + "/emlfile" +
                             std::to_string(DebugCopies()++) + ".eml";
    if (com_fcopy(path, copy.c_str()) >= 0) com_Log("debug: copied embedded eml to %s", copy.c_str());
}

bool LooksLikeMime(std::FILE* in) {
    std::string head(kSniffBytes, '\0');
    head.resize(std::fread(head.data(), 1, kSniffBytes, in));
    std::rewind(in);
    for (const char* field : {"From:", "Subject:", "Date:", "Message-ID:"})
        if (com_FindNoCase(head.c_str(), field, 0)) return true;
    return false;
}

// Moves the parsed message's parts and recipients into the item and sets
// the item's header fields from its headers. Its header part is left out.
void Join(mdat* record, mdat* parsed, const char* workDir) {
    // A signed entity has no message headers: the item's own stay.
    if (parsed->Subject[0]) com_strncpy(record->Subject, parsed->Subject, sizeof record->Subject - 1);
    if (parsed->SenderName[0]) com_strncpy(record->SenderName, parsed->SenderName, sizeof record->SenderName - 1);
    if (parsed->SenderEmail[0])
        com_strncpy(record->SenderEmail, parsed->SenderEmail, sizeof record->SenderEmail - 1);
    if (parsed->MessageId[0]) com_strncpy(record->MessageId, parsed->MessageId, sizeof record->MessageId - 1);
    // A date the parser made up from the time of reading would replace the
    // item's own.
    if (!parsed->DateDefaulted && !com_DateIsNull(&parsed->MsgDate)) record->MsgDate = parsed->MsgDate;
    record->Priority = parsed->Priority;
    record->Importance = parsed->Importance;
    for (int i = 0; i < parsed->nrecip; ++i) {
        mdat_recip* recip = com_AllocRecip(record);
        if (!recip) break;
        *recip = *parsed->RecipList[i];
        ++record->nrecip;
    }
    for (int i = 0; i < parsed->nparts; ++i) {
        mdat_part* from = parsed->PartList[i];
        char source[1024], target[1024];
        std::snprintf(source, sizeof source, PART_FILE_FORMAT, workDir, parsed->Gen, i);
        std::snprintf(target, sizeof target, PART_FILE_FORMAT, workDir, record->Gen, record->nparts);
        mdat_part* to = com_AllocPart(record);
        if (!to) {
            com_Log("VL Warning: no part left for the parts of a MIME attachment");
            return;
        }
        if (std::rename(source, target) != 0 && !from->SubMsg) {
            com_Log("VL Warning: unable to move %s to %s", source, target);
            continue;
        }
        *to = *from;
        from->SubMsg = nullptr;  // the nested record now belongs to the item
        if (to->PartType == PART_HEADERS) to->PartType = PART_SKIP;
        ++record->nparts;
    }
}

}  // namespace

int ParseEmlAttachment(mdat* Record, const char* Path, const char* WorkDir) {
    if (Settings().mailDebug) KeepDebugCopy(Path);
    // PKCS#7 content stays the file it is, whatever text it carries signed.
    if (!SmimeTypeOfFile(Path).empty()) return 0;
    std::FILE* in = std::fopen(Path, "rb");
    if (!in) return 0;
    // A clear-signed message's entity has no message headers of its own.
    if (!LooksLikeMime(in) && MultipartEntityType(Path).empty()) {
        com_Log("EML attachment does not appear to be valid MIME encoded");
        std::fclose(in);
        return 0;
    }
    // The parser starts a record afresh, so it reads into a record of its
    // own whose parts then join the item's.
    auto parsed = std::make_unique<mdat>();
    const int result = Parse_RFC822_Msg(in, parsed.get(), WorkDir, "", 1);
    std::fclose(in);
    if (result == PARSE_OK) Join(Record, parsed.get(), WorkDir);
    com_Deallocate(parsed.get(), WorkDir);
    if (result != PARSE_OK) return 0;
    std::remove(Path);
    return 1;
}
