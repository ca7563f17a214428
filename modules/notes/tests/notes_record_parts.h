// Filling the record a writer test hands on: a recipient, and a part whose
// file lies in the work directory as velcore's readers leave it.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "mdat.h"
#include "velcore.h"

namespace notes::testing {

inline mdat_recip* AddRecipient(mdat& record, int type, const char* name, const char* address, int status = 0) {
    mdat_recip* r = com_AllocRecip(&record);
    std::snprintf(r->RecipName, sizeof r->RecipName, "%s", name);
    std::snprintf(r->RecipEmail, sizeof r->RecipEmail, "%s", address);
    r->RecipType = type;
    r->RecipStatus = status;
    ++record.nrecip;
    return r;
}

inline mdat_part* AddPart(mdat& record, const std::string& dir, int type, const char* name, const std::string& content,
                          const char* contentId = "") {
    const int index = record.nparts;
    mdat_part* p = com_AllocPart(&record);
    p->PartType = type;
    std::snprintf(p->PartName, sizeof p->PartName, "%s", name);
    std::snprintf(p->ContentId, sizeof p->ContentId, "%s", contentId);
    p->Len = static_cast<int>(content.size());
    char path[4096];
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, dir.c_str(), record.Gen, index);
    std::ofstream(path, std::ios::binary) << content;
    ++record.nparts;
    return p;
}

}  // namespace notes::testing
