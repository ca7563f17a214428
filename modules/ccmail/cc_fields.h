// Record fields filled from archive texts, and the part files of a record.
#pragma once

#include "mdat.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdio>
#include <string>

template <size_t N>
void SetField(char (&field)[N], const std::string& text) {
    com_strncpy(field, text.c_str(), N - 1);
}

// Archive texts are ISO 8859-1; the record holds UTF-8.
template <size_t N>
void ToUtf8(char (&field)[N]) {
    com_CodepageToWindows(field, CP_ISO_8859_1, CP_UTF8, N);
}

inline std::string CcPartFile(const char* workDir, const mdat* r, int index) {
    char name[64];
    std::snprintf(name, sizeof name, PART_FILE_FORMAT, "", r->Gen, index);
    return workDir + std::string(name);
}
