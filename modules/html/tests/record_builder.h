// Message records with part files, as a source module hands them on.
#pragma once

#include "mdat.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

struct RecordDeleter {
    std::string workDir;
    // Gives com_Deallocate_All the work directory the record was built with, and only then deletes
    // the mdat itself.
    void operator()(mdat* r) const {
        com_Deallocate_All(r, workDir.c_str());
        delete r;
    }
};
using RecordPtr = std::unique_ptr<mdat, RecordDeleter>;

inline RecordPtr NewRecord(const std::string& workDir) {
    return RecordPtr(new mdat{}, RecordDeleter{workDir});
}

inline void SetText(char* field, size_t cap, const std::string& text) {
    // Passing the text through "%s" keeps any percent signs literal; snprintf cuts it to cap - 1
    // chars and terminates it.
    std::snprintf(field, cap, "%s", text.c_str());
}

inline void AddPart(mdat* r, const std::string& workDir, int type, const std::string& name,
                    const std::string& content) {
    mdat_part* p = com_AllocPart(r);
    // ASSERT_NE returns from this void function on failure, so no file is written and nparts stays
    // unchanged.
    ASSERT_NE(p, nullptr);
    SetText(p->PartName, sizeof p->PartName, name);
    p->PartType = type;
    p->Len = static_cast<int>(content.size());
    char file[64];
    // The name is formatted with an empty directory and then appended to workDir, so workDir must
    // end with a separator. nparts is read before the increment, so the file's index matches the
    // part's slot.
    std::snprintf(file, sizeof file, PART_FILE_FORMAT, "", r->Gen, r->nparts);
    std::ofstream(workDir + file, std::ios::binary) << content;
    ++r->nparts;
}

inline void AddRecip(mdat* r, int type, const std::string& name, const std::string& email) {
    mdat_recip* rc = com_AllocRecip(r);
    ASSERT_NE(rc, nullptr);
    SetText(rc->RecipName, sizeof rc->RecipName, name);
    SetText(rc->RecipEmail, sizeof rc->RecipEmail, email);
    rc->RecipType = type;
    ++r->nrecip;
}
