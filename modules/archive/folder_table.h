// The folder table of an archive reader: one entry per folder file, listed
// to velcore in an order that does not depend on letter case.
#pragma once

#include "module.h"

#include <cstddef>
#include <string>
#include <vector>

struct ArchiveFolder {
    std::string displayName;  // as listed
    std::string secondText;   // module's own: the archive file's path, or a copy of the name
    std::string sortName;     // sort key
    int itemCount = 0;
    int folderClass = FCLASS_MAIL;
};

class ArchiveFolderTable {
public:
    explicit ArchiveFolderTable(size_t capacity) : capacity_(capacity) {}

    void Clear() { entries_.clear(); }
    // False when the table is full; the entry is then left out.
    bool Add(ArchiveFolder entry);
    // Sorts by sort name, comparing bytes after folding ASCII letters to
    // lower case, then reports each entry as "<name> {VL:<count>:FCLASS:<class>}".
    void SortAndReport(FolderNameProc FolderName);
    // Null when FolderNumber is not an entry of the table.
    const ArchiveFolder* At(int FolderNumber) const;
    size_t Size() const { return entries_.size(); }

private:
    size_t capacity_;
    std::vector<ArchiveFolder> entries_;
};

// The name of an entry that GetTrueFolder gives back: the one listed, or
// the sort name where a module keeps its folders apart by that.
enum class ArchiveFolderName { Display, Sort };

// Copies that name of entry FolderNumber into Out (FOLDER_NAME_CAP bytes);
// an empty text when there is no such entry.
void ArchiveTrueFolder(const ArchiveFolderTable& table, int FolderNumber, ArchiveFolderName which,
                       char* Out);
