/*
 * Copies a clear-signed entity out of the Internet message a GroupWise item carries into the
 * record, as a part of type PART_SKIP. It finds the first "mime.822" headers part and parses that
 * file as a message of its own. It asks SignedEntityPart for the signed entity there and renames
 * that entity's part file to the record's next part file; the parsed record is handed to
 * com_Deallocate afterwards in every case.
 */
#include "gw_mime_smime.h"

#include "gw_part_files.h"
#include "rfc822_reader.h"
#include "smime_parts.h"
#include "velcore.h"

#include <strings.h>

#include <cstdio>
#include <memory>

void KeepSignedEntityOfMime(mdat* Record, const char* WorkDir) {
    // A record that already holds a signed entity gets no second one.
    if (SignedEntityPart(*Record) >= 0) return;
    int mime = -1;
    for (int i = 0; i < Record->nparts && mime < 0; ++i)
        if (Record->PartList[i] && Record->PartList[i]->PartType == PART_HEADERS &&
            strcasecmp(Record->PartList[i]->PartName, "mime.822") == 0)
            mime = i;
    if (mime < 0) return;
    std::FILE* in = std::fopen(PartFilePath(WorkDir, Record, mime).c_str(), "rb");
    if (!in) return;
    auto parsed = std::make_unique<mdat>();
    const int result = ParseCarriedMessage(in, parsed.get(), WorkDir);
    std::fclose(in);
    const int entity = result == PARSE_OK ? SignedEntityPart(*parsed) : -1;
    if (entity >= 0) {
        const std::string from = PartFilePath(WorkDir, parsed.get(), entity);
        mdat_part* part = AppendPart(Record, PART_SKIP, kSignedEntityPartName);
        // The new part counts only once its file has been moved in; otherwise the slot is cleared
        // and nparts stays as it was.
        if (part && std::rename(from.c_str(), PartFilePath(WorkDir, Record, Record->nparts).c_str()) == 0) {
            part->Len = parsed->PartList[entity]->Len;
            ++Record->nparts;
        } else if (part) {
            com_Log("VL Warning: the signed part of %s could not be kept", Record->Subject);
            *part = {};
        }
    }
    com_Deallocate(parsed.get(), WorkDir);
}
