/*
 * Reads the list-mode work files line by line within a cap, and pulls out of the failed-id file
 * the UNIDs recorded under one folder. Each "FolderNumber=" line switches the current folder on or
 * off. The failure lines between them are cut after their six-byte "msgid=" mark, up to the first
 * ';'.
 */
#include "notes_list_files.h"

#include "notes_settings.h"
#include "velcore.h"

#include <cstring>

namespace {

// Failed-id lines hold a UNID, a subject and their marks.
constexpr size_t kFailedLineCap = 1024;
constexpr size_t kMsgIdMark = 6;  // "msgid="

}  // namespace

bool ReadBoundedLine(std::FILE* In, std::string* Line, size_t Cap) {
    Line->clear();
    int c = std::fgetc(In);
    if (c == EOF) return false;
    // Bytes past Cap are still read and dropped, so the next call starts at the next line. A
    // trailing CR is removed only when it was kept within Cap.
    for (; c != EOF && c != '\n'; c = std::fgetc(In))
        if (Line->size() < Cap) Line->push_back(static_cast<char>(c));
    if (!Line->empty() && Line->back() == '\r') Line->pop_back();
    return true;
}

int CopyFailedIds(std::FILE* In, const std::string& Display, std::FILE* Out) {
    int copied = 0;
    std::string line;
    bool inFolder = false;
    while (ReadBoundedLine(In, &line, kFailedLineCap)) {
        if (line.find("FolderNumber=") != std::string::npos) {
            const size_t semicolon = line.find(';');
            inFolder = semicolon != std::string::npos && line.compare(semicolon + 1, std::string::npos, Display) == 0;
            continue;
        }
        // A separator ends each page of the folder's read; the next page's
        // failures follow it.
        if (!inFolder || line.compare(0, 7, "msgid=;") == 0) continue;
        const size_t semicolon = line.find(';');
        // A line with no ';', or with its ';' inside the mark, is skipped; "msgid=abc;Hi" gives
        // "abc".
        if (semicolon == std::string::npos || semicolon < kMsgIdMark) continue;
        const std::string unid = line.substr(kMsgIdMark, semicolon - kMsgIdMark);
        NOTES_DEBUG("debug: found failed message: %s", line.c_str() + semicolon + 1);
        if (std::fprintf(Out, "%s\n", unid.c_str()) < 0) return -1;
        ++copied;
    }
    return copied;
}
