// Sizes of a record's parts: the item size and attachment count a reader
// reports, and the attachment limit.
#include "velcore.h"

#include "job_state.h"
#include "log_sink.h"
#include "part_files.h"

#include <climits>
#include <cstdio>
#include <sys/stat.h>

namespace {

// The part types com_CalcMdatSize counts as attachments.
bool IsAttachment(int partType) {
    return partType == PART_FILE || partType == PART_LINK || partType == PART_MESSAGE;
}

// Negative lengths count as 0, and nested records add their parts; summing in long long keeps many
// large parts from overflowing before com_CalcMdatSize clamps the total.
long long PartsSize(const mdat& record) {
    long long size = 0;
    for (int i = 0; i < record.nparts && i < MAX_PARTS; ++i) {
        const mdat_part* part = record.PartList[i];
        if (!part) continue;
        size += part->Len > 0 ? part->Len : 0;
        if (part->SubMsg) size += PartsSize(*part->SubMsg);
    }
    return size;
}

// The part file's size where it exists; the recorded length otherwise.
long long PartBytes(const mdat& record, int index, const std::string& workDir) {
    // With an empty work directory no file is looked up and the recorded length is used.
    struct stat st {};
    if (!workDir.empty() &&
        stat(velcore::PartFilePath(workDir, record.Gen, index).c_str(), &st) == 0)
        return st.st_size;
    return record.PartList[index]->Len;
}

}  // namespace

// The size includes parts of nested records, but the count covers only the top record's own parts.
// The size is clamped: parts of 2,000,000,000 and 500,000,000 bytes report 2,147,483,647. A null
// Record reports 0 and 0.
VELCORE_API int com_CalcMdatSize(mdat* Record, int* Size, int* Count) {
    int size = 0;
    int count = 0;
    if (Record) {
        const long long bytes = PartsSize(*Record);
        size = bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
        for (int i = 0; i < Record->nparts && i < MAX_PARTS; ++i)
            if (Record->PartList[i] && IsAttachment(Record->PartList[i]->PartType)) ++count;
    }
    if (Size) *Size = size;
    if (Count) *Count = count;
    return size;
}

// Limit is in KB, so Limit 10 allows each file part up to 10,240 bytes; only top-level file parts
// are checked, and the first one over is logged and gives -1. A null Record or a Limit of 0 or
// less gives 0 with no check.
VELCORE_API int com_AttachSize(mdat* Record, const char* WorkDir, int ItemIndex, int Limit) {
    if (!Record || Limit <= 0) return 0;
    const std::string workDir = velcore::ResolveWorkDir(WorkDir);
    const long long limitBytes = static_cast<long long>(Limit) * 1024;
    for (int i = 0; i < Record->nparts && i < MAX_PARTS; ++i) {
        const mdat_part* part = Record->PartList[i];
        if (!part || part->PartType != PART_FILE) continue;
        const long long bytes = PartBytes(*Record, i, workDir);
        if (bytes <= limitBytes) continue;
        // The name is cut to 512 characters so the whole line fits in 768 bytes.
        char line[768];
        std::snprintf(line, sizeof line,
                      "VL Warning: item %d: attachment \"%.512s\" has %lld bytes, over the limit of %d KB",
                      ItemIndex, part->PartName, bytes, Limit);
        velcore::JobLogLine(line);
        return -1;
    }
    return 0;
}
