/*
 * Wraps velcore's in-place C text routines for std::string. Each copy gets spare NUL bytes for the
 * routine to work in, and is then cut back at the first terminator. PathExists answers only
 * whether stat succeeds, so a directory counts as existing too.
 */
#include "archive_names.h"

#include "velcore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

std::string CleanedName(const std::string& name, NameCleaner cleaner) {
    std::string text = name;
    // At least one spare byte, and two bytes in all, so an empty name still hands the cleaner a
    // two-byte buffer.
    text.resize(std::max<size_t>(text.size() + 1, 2));
    switch (cleaner) {
        case NameCleaner::RemoveBadChars:
            com_Remove_BadChars(text.data(), text.size());
            break;
        case NameCleaner::DosName:
            com_MakeValidDosName(text.data(), text.size(), 0);
            break;
        case NameCleaner::DosFolderName:
            com_MakeValidDosName(text.data(), text.size(), 1);
            break;
        case NameCleaner::Normalize:
            com_Normalize(text.data(), text.size());
            break;
    }
    // Cuts at the first NUL, dropping the padding.
    text.resize(std::strlen(text.c_str()));
    return text;
}

bool PathExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string ArchiveDirectory(const char* dir) {
    if (!dir || !*dir) return {};
    std::string text = dir;
    // Two spare bytes leave room for the appended '/' and its terminator; c_str() drops any
    // padding left unused.
    text.resize(text.size() + 2);
    com_AppendSlash(text.data(), text.size());
    return text.c_str();
}
