// The name of the work-directory file that holds one part of a record.
#pragma once

#include "mdat.h"

#include <cstdio>
#include <string>

namespace velcore {

inline std::string PartFilePath(const std::string& workDir, int gen, int index) {
    char name[64];
    std::snprintf(name, sizeof name, PART_FILE_FORMAT, "", gen, index);
    return workDir + name;
}

}  // namespace velcore
