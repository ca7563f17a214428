// The flat part list: every part of a record and of its nested records, in
// reading order, for writers that store an item's files side by side.
#include "velcore.h"

#include "job_state.h"
#include "part_files.h"
#include "text_util.h"

#include <string>
#include <vector>

namespace {

// One flattened part, copied out of its record so com_NextPart can hand it out by index; file is
// the work-directory path of the part's data, named by the Gen of the record that holds the part
// and the part's index within that record.
struct FlatPart {
    std::string name;
    std::string file;
    int type;
    int size;
    std::string contentId;
    std::string charset;
};

// Filled by com_MDATLinear and read by com_NextPart; each com_MDATLinear call clears it first, so
// indexes always refer to the list from the last call.
std::vector<FlatPart> gParts;

// A part holding a nested record is replaced by the nested record's parts, depth first, so they
// sit where that part stood; their file names use the nested record's Gen. Null slots are skipped.
void Flatten(const mdat& record, const std::string& workDir) {
    for (int i = 0; i < record.nparts && i < MAX_PARTS; ++i) {
        const mdat_part* part = record.PartList[i];
        if (!part) continue;
        if (part->SubMsg) {
            Flatten(*part->SubMsg, workDir);
            continue;
        }
        gParts.push_back({std::string(velcore::FieldText(part->PartName)),
                          velcore::PartFilePath(workDir, record.Gen, i), part->PartType, part->Len,
                          std::string(velcore::FieldText(part->ContentId)),
                          std::string(velcore::FieldText(part->Charset))});
    }
}

}  // namespace

// Returns the count of flattened parts, valid as indexes 0..count-1 for com_NextPart; a nonzero
// Release or a null Record only empties the list and returns 0.
VELCORE_API int com_MDATLinear(mdat* Record, const char* WorkDir, int Release) {
    gParts.clear();
    if (Release || !Record) return 0;
    Flatten(*Record, velcore::ResolveWorkDir(WorkDir));
    return static_cast<int>(gParts.size());
}

// Returns 0 for an index outside the last list, else copies the entry out, each string bounded by
// its capacity, and returns 1; a null Type or Size is left out.
VELCORE_API int com_NextPart(int Index, char* Name, size_t NameCap, char* File, size_t FileCap,
                             int* Type, int* Size, char* ContentId, size_t ContentIdCap,
                             char* Charset, size_t CharsetCap) {
    if (Index < 0 || static_cast<size_t>(Index) >= gParts.size()) return 0;
    const FlatPart& part = gParts[static_cast<size_t>(Index)];
    velcore::CopyOut(part.name, Name, NameCap);
    velcore::CopyOut(part.file, File, FileCap);
    velcore::CopyOut(part.contentId, ContentId, ContentIdCap);
    velcore::CopyOut(part.charset, Charset, CharsetCap);
    if (Type) *Type = part.type;
    if (Size) *Size = part.size;
    return 1;
}
