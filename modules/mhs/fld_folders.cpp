/*
 * Finds the ExpressIT folders of a directory and fills the archive folder table with them. The
 * inbox "mail.dat" goes in first when it opens, then each file whose name holds ".FLD" in any
 * case, in sorted name order. Each file name becomes a folder path with '.' as the level
 * separator, and each folder's item count comes from its file size in whole or partial records.
 * HoldsFldFolders makes the same two checks to tell whether a directory has anything to read.
 */
#include "fld_folders.h"

#include "archive_names.h"
#include "fld_record.h"
#include "module.h"
#include "velcore.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "PROJ.A.FLD" is the folder PROJ/A: the name in capitals up to ".FLD", each
// '.' a level; each level is cleaned on its own, so the levels stay apart.
std::string FolderNameOfFile(const std::string& file) {
    const std::string upper = Upper(file);
    // FldFiles lists only names holding ".FLD", so the stem is the text before it: "PROJ.A.FLD"
    // gives "PROJ.A", and "X.FLD.BAK" gives "X".
    const std::string stem = upper.substr(0, upper.find(".FLD"));
    std::string name;
    for (size_t start = 0;;) {
        const size_t dot = stem.find('.', start);
        // On the last level dot is npos, so dot - start wraps to a huge count and substr takes the
        // rest of the stem.
        name += CleanedName(stem.substr(start, dot - start), NameCleaner::Normalize);
        if (dot == std::string::npos) return name;
        name += '/';
        start = dot + 1;
    }
}

// A record the end of the file cuts counts: it is read as a failed item.
int RecordCount(const std::string& path) {
    int size = 0;
    if (!com_GetFileSize(path.c_str(), &size) || size <= 0) return 0;
    // Rounds up, so a cut last record still counts: 1096 bytes give 1 record and 1097 give 2. The
    // sum is taken in long long so adding kFldRecordSize - 1 cannot overflow int.
    return static_cast<int>((static_cast<long long>(size) + kFldRecordSize - 1) / kFldRecordSize);
}

}  // namespace

std::vector<std::string> FldFiles(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (Upper(e->d_name).find(".FLD") != std::string::npos) names.emplace_back(e->d_name);
        closedir(d);
    }
    // Sorting gives a fixed order whatever order readdir returns.
    std::sort(names.begin(), names.end());
    return names;
}

bool HoldsFldFolders(const std::string& dir) {
    if (std::FILE* f = std::fopen((dir + "mail.dat").c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return !FldFiles(dir).empty();
}

void ListFldFolders(const std::string& dir, ArchiveFolderTable& table) {
    table.Clear();
    const std::string inbox = dir + "mail.dat";
    if (std::FILE* f = std::fopen(inbox.c_str(), "rb")) {
        std::fclose(f);
        table.Add({kFldInboxName, inbox, kFldInboxName, RecordCount(inbox), FCLASS_MAIL});
    }
    for (const std::string& file : FldFiles(dir)) {
        const std::string name = FolderNameOfFile(file);
        std::string sortName = name;
        // The order of the two replacements matters: '/' becomes '\\' first, then '^' becomes '/'.
        // Swapped, the '^' characters would also end up as '\\'.
        std::replace(sortName.begin(), sortName.end(), '/', '\\');
        std::replace(sortName.begin(), sortName.end(), '^', '/');
        // The first Add the table refuses ends the listing, and the later files are not listed.
        if (!table.Add({name, dir + file, sortName, RecordCount(dir + file), FCLASS_MAIL})) break;
    }
}
