#include "gw_part_files.h"

#include "velcore.h"

#include <cstdio>

std::string PartFilePath(const char* WorkDir, const mdat* Record, int Index) {
    char name[64];
    std::snprintf(name, sizeof name, PART_FILE_FORMAT, "", Record->Gen, Index);
    return std::string(WorkDir) + name;
}

int PartFileSize(const std::string& Path) {
    int size = 0;
    com_GetFileSize(Path.c_str(), &size);
    return size;
}
