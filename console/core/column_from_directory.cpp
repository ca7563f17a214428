/*
 * Fills one column of a delimited grid with paths or names of files, or of directories, whose
 * names match a wildcard pattern, optionally searching sub-directories too. Run stores the search,
 * grid and view, resets the row counter and the set of entered directories, and enters the start
 * directory; SearchDirectory lists each directory once, writes its matches from row_ onward while
 * growing the grid, then descends. Entered directories are remembered by device and inode, so a
 * link leading back up the tree is not searched again. When a mail or address-book restriction is
 * asked for, each match must also pass notes_.Check.
 */
#include "column_from_directory.h"

#include "dir_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace {

char FoldedLetter(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool SameLetter(char a, char b) { return FoldedLetter(a) == FoldedLetter(b); }

// Name order without regard to case; names that differ only in case keep
// their byte order.
bool NameBefore(const std::string& a, const std::string& b) {
    // Example: "abc" comes before "ABD" by 'c' < 'd'; "ab" comes before "abc" by length; "Ab" and
    // "ab" fall back to byte order, "Ab" first.
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end(), SameLetter);
    if (mismatch.first == a.end() || mismatch.second == b.end()) {
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    }
    return FoldedLetter(*mismatch.first) < FoldedLetter(*mismatch.second);
}

struct Entry {
    std::string name;
    bool directory;
};

// The files and directories of a directory (links followed), in name order;
// "." and ".." and other kinds of entries are left out. Empty when the
// directory cannot be read.
std::vector<Entry> ListDirectory(const std::string& directory) {
    std::vector<Entry> entries;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), &closedir);
    if (!dir) return entries;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info;
        // stat follows links; an entry whose target cannot be read is dropped.
        if (stat((directory + name).c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) entries.push_back({name, true});
        else if (S_ISREG(info.st_mode)) entries.push_back({name, false});
    }
    // Sorting makes the written order independent of readdir's order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return NameBefore(a.name, b.name); });
    return entries;
}

// '*' and '?' wildcards, one pass with a single back-track point.
bool Wildcard(std::string_view name, std::string_view pattern) {
    size_t n = 0, p = 0;
    size_t starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The star's place is remembered; on a later mismatch the star takes one more
            // character and matching restarts: "a*c" against "abbc" retries from each 'b' until
            // the 'c' lines up.
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || SameLetter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    if (Wildcard(name, pattern)) return true;
    // A pattern ending ".*" also matches a name with no dot: "readme" matches "readme.*", and
    // "*.*" matches any such name through "*".
    return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
           Wildcard(name, pattern.substr(0, pattern.size() - 2));
}

std::string EntryValue(const std::string& directory, const std::string& name, EntryPart part) {
    switch (part) {
    case EntryPart::kEntirePath: return directory + name;
    case EntryPart::kName: return name;
    case EntryPart::kNameNoExtension: {
        const size_t dot = name.rfind('.');
        // A name whose only dot comes first, such as ".profile", is kept whole.
        return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    }
    case EntryPart::kDirectoryOnly:
        // The trailing slash is dropped except for "/" itself.
        return directory.size() > 1 && directory.back() == '/' ? directory.substr(0, directory.size() - 1)
                                                               : directory;
    }
    return name;
}

size_t ColumnFromDirectory::Run(const ColumnSearch& search, DelimitedGrid& grid, SearchProgressView& view) {
    // A call made while a search is running returns 0 without notifying.
    if (running_) return 0;
    running_ = true;
    search_ = &search;
    grid_ = &grid;
    view_ = &view;
    row_ = 1;
    entered_.clear();
    const bool restricted = search.restrictShown && (search.mail || search.addressBook);
    // If the restriction cannot be loaded the user is told, checkNotes_ stays false and the search
    // goes on unfiltered.
    if (restricted && !notes_.Available() && !notes_.Load())
        prompter_.Notify(std::string(kNotesUnavailable), std::string(kNotesUnavailableCaption));
    checkNotes_ = restricted && notes_.Available();

    const std::string directory = sys::WithTrailingSlash(search.directory);
    cancelled_ = false;
    if (search.recursive) view.Open();
    if (Enter(directory)) SearchDirectory(directory);
    if (search.recursive) view.Close();
    running_ = false;
    // row_ starts at 1, so the rows written are row_ - 1.
    const size_t written = row_ - 1;
    if (written == 0) prompter_.Notify(std::string(kNothingFound), {});
    return written;
}

bool ColumnFromDirectory::Enter(const std::string& directory) {
    struct stat info;
    // entered_ refuses a device and inode already seen, which also stops cycles through links.
    if (directory.empty() || stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return entered_.insert({static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)})
        .second;
}

void ColumnFromDirectory::SearchDirectory(const std::string& directory) {
    view_->Searching(directory);
    if (Stopped()) return;
    const ColumnSearch& search = *search_;
    // One listing serves the directory's own entries and then its
    // sub-directories.
    const std::vector<Entry> entries = ListDirectory(directory);
    for (const Entry& entry : entries) {
        if (!MatchesPattern(entry.name, search.pattern)) continue;
        // Hidden directories are never written; when searching for directories, files are skipped,
        // and otherwise directories are.
        if (entry.directory ? entry.name.front() == '.' || !search.directories : search.directories) continue;
        if (checkNotes_ &&
            notes_.Check(directory + entry.name, search.mail ? 1 : 0, search.addressBook ? 1 : 0) == 0)
            continue;
        while (grid_->DataRows() <= row_) grid_->AddRow();
        grid_->SetCell(row_, search.column, TextLineAsUtf8(EntryValue(directory, entry.name, search.part), false));
        // Reaching kColumnRowLimit ends this directory's listing and skips its sub-directories.
        if (++row_ >= kColumnRowLimit) return;
        // A directory is written once.
        if (search.part == EntryPart::kDirectoryOnly) break;
    }
    if (!search.recursive) return;
    for (const Entry& entry : entries) {
        if (Stopped()) return;
        if (!entry.directory || entry.name.front() == '.') continue;
        const std::string sub = directory + entry.name + '/';
        // Enter refuses a directory already searched, so the recursion never enters one twice.
        if (Enter(sub)) SearchDirectory(sub);
    }
}
