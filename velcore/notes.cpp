// The long notes text of contacts, calendar entries and tasks, kept as the
// record's last text part, and the plain-text body of a message, its first.
#include "velcore.h"

#include "job_state.h"
#include "part_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

int LastTextPart(const mdat& record) {
    for (int i = std::min(record.nparts, MAX_PARTS) - 1; i >= 0; --i)
        if (record.PartList[i] && record.PartList[i]->PartType == PART_TEXT) return i;
    return -1;
}

}  // namespace

VELCORE_API FILE* com_OpenNotes(mdat* Record, const char* WorkDir) {
    const int index = Record ? LastTextPart(*Record) : -1;
    if (index < 0) return nullptr;
    const std::string path = velcore::PartFilePath(velcore::ResolveWorkDir(WorkDir), Record->Gen, index);
    return std::fopen(path.c_str(), "rb");
}

VELCORE_API int com_ReadNotes(mdat* Record, char* Buffer, size_t BufferCap, const char* WorkDir) {
    if (!Buffer || BufferCap == 0) return 0;
    Buffer[0] = '\0';
    FILE* file = com_OpenNotes(Record, WorkDir);
    if (!file) return 0;
    // A NUL inside the notes (a source that stored one) would end the text
    // for every caller there: it is left out, and the text after it kept.
    size_t n = 0;
    for (int c; n + 1 < BufferCap && (c = std::getc(file)) != EOF;)
        if (c != '\0') Buffer[n++] = static_cast<char>(c);
    std::fclose(file);
    Buffer[n] = '\0';
    return static_cast<int>(n);
}

VELCORE_API int com_WriteNotes(mdat* Record, const char* Text, const char* WorkDir) {
    if (!Record || !Text) return 0;
    const int last = std::min(Record->nparts, MAX_PARTS) - 1;
    const bool rewrite = last >= 0 && Record->PartList[last] &&
                         Record->PartList[last]->PartType == PART_TEXT;
    mdat_part* part = rewrite ? Record->PartList[last] : com_AllocPart(Record);
    if (!part) return 0;
    const int index = rewrite ? last : Record->nparts;
    const std::string path = velcore::PartFilePath(velcore::ResolveWorkDir(WorkDir), Record->Gen, index);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    const size_t length = std::strlen(Text);
    const bool written = std::fwrite(Text, 1, length, file) == length;
    if (std::fclose(file) != 0 || !written) return 0;
    part->Len = static_cast<int>(length);
    if (!rewrite) {
        part->PartType = PART_TEXT;
        std::snprintf(part->PartName, sizeof part->PartName, "%s", "Message Text");
        ++Record->nparts;
    }
    return 1;
}

VELCORE_API int com_TextOne(mdat* Record, const char* WorkDir, const char* Path, int, int) {
    if (!Record || !Path) return 0;
    int index = -1;
    for (int i = 0; i < std::min(Record->nparts, MAX_PARTS) && index < 0; ++i)
        if (Record->PartList[i] && Record->PartList[i]->PartType == PART_TEXT) index = i;
    if (index >= 0)
        return com_fcopy(velcore::PartFilePath(velcore::ResolveWorkDir(WorkDir), Record->Gen, index).c_str(), Path) >= 0;
    FILE* file = std::fopen(Path, "wb");
    return file && std::fclose(file) == 0;
}
