/*
 * Maps a record's parts to files in the work directory and adds parts backed by such files.
 * AppendPart only claims and names a slot. The caller writes the file at index nparts and only
 * then increments nparts, which is the order WriteTextPart keeps.
 */
#include "gw_part_files.h"

#include "gw_text.h"
#include "velcore.h"

std::string PartFilePath(const char* WorkDir, const mdat* Record, int Index) {
    char name[64];
    // The name is built from an empty prefix, the record's Gen and the part index, so it depends
    // on those two numbers alone.
    std::snprintf(name, sizeof name, PART_FILE_FORMAT, "", Record->Gen, Index);
    return std::string(WorkDir) + name;
}

int PartFileSize(const std::string& Path) {
    int size = 0;
    com_GetFileSize(Path.c_str(), &size);
    return size;
}

mdat_part* AppendPart(mdat* Record, int Type, const std::string& Name) {
    constexpr size_t kPartNameMax = 500;
    mdat_part* part = com_AllocPart(Record);
    if (!part) return nullptr;
    part->PartType = Type;
    PutUtf8(part->PartName, sizeof part->PartName, CutUtf8(Name, kPartNameMax));
    return part;
}

bool WriteTextPart(mdat* Record, const char* WorkDir, const std::function<bool(std::FILE*)>& Write) {
    mdat_part* part = AppendPart(Record, PART_TEXT, "Message Text");
    if (!part) return false;
    const std::string path = PartFilePath(WorkDir, Record, Record->nparts);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        com_Log("VL Error: Unable to create the part file %s", path.c_str());
        *part = {};
        return false;
    }
    const bool written = Write(file);
    // The close is checked as well as Write's answer, since buffered data may fail only when
    // fclose flushes it; either failure removes the file and clears the slot.
    if (std::fclose(file) != 0 || !written) {
        com_Log("VL Error: Unable to write the part file %s", path.c_str());
        std::remove(path.c_str());
        *part = {};
        return false;
    }
    part->Len = PartFileSize(path);
    ++Record->nparts;
    return true;
}
