/*
 * Holds the folders listed for the console, in listing order, within a fixed capacity, so that
 * later calls can address each one by its position. It also formats each folder's report line and
 * its display path.
 */
#include "express_folders.h"

#include "folder_text.h"

#include <cstdio>

std::string ExpressFolder::DisplayPath() const {
    std::string path = name;
    for (char& c : path) {
        // Replacing '/' before '^' keeps the two apart: "Inbox/a^b" becomes "Inbox\a/b".
        if (c == '/') c = '\\';
        else if (c == '^') c = '/';
    }
    return path;
}

bool ExpressFolderTable::Add(ExpressFolder folder) {
    // Once the table is full, every later folder is dropped and callers that ignore the result
    // lose it.
    if (Full()) return false;
    folders_.push_back(std::move(folder));
    return true;
}

const ExpressFolder* ExpressFolderTable::At(int position) const {
    // Any negative or too-large position gives nullptr rather than an out-of-range access.
    if (position < 0 || static_cast<size_t>(position) >= folders_.size()) return nullptr;
    return &folders_[static_cast<size_t>(position)];
}

void ExpressFolderTable::Report(FolderNameProc FolderName) const {
    if (!FolderName) return;
    for (const ExpressFolder& folder : folders_) {
        char text[1200];
        // The text is cut to fit the 1200-byte buffer by snprintf when a name is very long.
        std::snprintf(text, sizeof text, FOLDER_TEXT_FORMAT, folder.name.c_str(), folder.count,
                      folder.folderClass);
        FolderName(text);
    }
}
