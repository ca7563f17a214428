/*
 * Keeps a bounded list of folder entries and sorts it by a case-folded but strict total order. It
 * reports each entry to velcore and serves entries by index. Add appends in arrival order, so an
 * index means the listed folder only after SortAndReport.
 */
#include "folder_table.h"

#include "velcore.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

// Only ASCII A-Z are folded; every other byte compares unchanged.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-folded order first; names equal but for case fall back to their
// bytes, so the listing is the same whatever order the files came in.
bool SortsBefore(const ArchiveFolder& a, const ArchiveFolder& b) {
    const std::string_view x = a.sortName, y = b.sortName;
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        // Taken as unsigned, so bytes above ASCII sort after letters rather than before them.
        const unsigned char cx = FoldAscii(x[i]), cy = FoldAscii(y[i]);
        if (cx != cy) return cx < cy;
    }
    // A prefix sorts first: "alpha" precedes "alpha2".
    if (x.size() != y.size()) return x.size() < y.size();
    // Equal but for case, raw bytes decide: "BETA" precedes "beta", since uppercase letters have
    // lower codes.
    return x < y;
}

}  // namespace

bool ArchiveFolderTable::Add(ArchiveFolder entry) {
    if (entries_.size() >= capacity_) return false;
    entries_.push_back(std::move(entry));
    return true;
}

void ArchiveFolderTable::SortAndReport(FolderNameProc FolderName) {
    std::sort(entries_.begin(), entries_.end(), SortsBefore);
    if (!FolderName) return;
    for (const ArchiveFolder& e : entries_) {
        const std::string text = e.displayName + " {VL:" + std::to_string(e.itemCount) +
                                 ":FCLASS:" + std::to_string(e.folderClass) + "}";
        FolderName(text.c_str());
    }
}

const ArchiveFolder* ArchiveFolderTable::At(int FolderNumber) const {
    if (FolderNumber < 0 || static_cast<size_t>(FolderNumber) >= entries_.size()) return nullptr;
    return &entries_[static_cast<size_t>(FolderNumber)];
}

void ArchiveTrueFolder(const ArchiveFolderTable& table, int FolderNumber, ArchiveFolderName which,
                       char* Out) {
    if (!Out) return;
    const ArchiveFolder* entry = table.At(FolderNumber);
    const char* name = "";
    if (entry)
        name = (which == ArchiveFolderName::Sort ? entry->sortName : entry->displayName).c_str();
    com_strncpy(Out, name, FOLDER_NAME_CAP - 1);
}
