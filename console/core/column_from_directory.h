// "Load From Dir..." of the batch page: one $Var column of the batch grid
// receives the names of the files or directories a directory search finds,
// one a row from row 1 down; Notes databases can be kept to mail files or
// address books. Entries of a directory come before those of its
// sub-directories, each in name order without regard to case; patterns take
// '*' and '?' and match without regard to case; each directory is entered
// once, so a link loop ends.
#pragma once

#include "console_prompter.h"
#include "delimited_file.h"
#include "notes_database_check.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>

inline constexpr std::string_view kNothingFound = "No files matching that pattern were found";
inline constexpr std::string_view kNotesUnavailable = "Unable to load Notes - cannot check .nsf files";
inline constexpr std::string_view kNotesUnavailableCaption = "Error";
// The search writes rows 1 to 49999 at most.
inline constexpr size_t kColumnRowLimit = 50000;

// What is written for an entry.
enum class EntryPart { kEntirePath, kName, kNameNoExtension, kDirectoryOnly };

// The settings of the "Load Column From Directory" dialog.
struct ColumnSearch {
    std::string directory;
    std::string pattern;
    bool recursive = false;
    size_t column = 1;  // $Var1 to $Var8
    bool directories = false;  // "Directories" rather than "Files"
    EntryPart part = EntryPart::kName;
    // The "Restrict NSF files to" group is shown (the mail source is a
    // Notes system) and its boxes.
    bool restrictShown = false;
    bool mail = false, addressBook = false;
};

// What the search shows while it runs.
class SearchProgressView {
public:
    virtual ~SearchProgressView() = default;
    // A recursive search begins and ends: the progress window opens and
    // closes.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // A directory is about to be searched: shown, and the window's events
    // run, so that its Cancel takes effect.
    virtual void Searching(const std::string& directory) = 0;
};

// True when name matches the pattern: '*' any run of characters, '?' any
// one, letters without regard to case; a pattern ending in ".*" also
// matches a name without a dot that matches the rest.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// The value of the entry `name` of `directory` (which ends in '/'): the
// whole path, the name, the name cut before its last '.' (a leading '.'
// does not count), or the directory without its final '/'.
std::string EntryValue(const std::string& directory, const std::string& name, EntryPart part);

class ColumnFromDirectory {
public:
    ColumnFromDirectory(NotesDatabaseCheck& notes, ConsolePrompter& prompter)
        : notes_(notes), prompter_(prompter) {}

    // Runs one search into the grid's column: the rows written. Rows below
    // the last one written, and the other columns, stay as they were. The
    // view lets the window's events run, so a search may be asked for while
    // one runs: that one does nothing and answers 0.
    size_t Run(const ColumnSearch& search, DelimitedGrid& grid, SearchProgressView& view);
    bool running() const { return running_; }
    // Cancel of the progress window: the search ends at the next directory;
    // the rows written stay.
    void Cancel() { cancelled_ = true; }

private:
    // Writes the directory's matching entries, then, in a recursive search,
    // searches its sub-directories the same way.
    void SearchDirectory(const std::string& directory);
    // False when the directory was entered before (a link loop) or cannot
    // be read.
    bool Enter(const std::string& directory);
    bool Stopped() const { return cancelled_ || row_ >= kColumnRowLimit; }

    NotesDatabaseCheck& notes_;
    ConsolePrompter& prompter_;
    bool cancelled_ = false;
    bool running_ = false;

    // One run's state.
    const ColumnSearch* search_ = nullptr;
    DelimitedGrid* grid_ = nullptr;
    SearchProgressView* view_ = nullptr;
    bool checkNotes_ = false;
    size_t row_ = 1;
    std::set<std::pair<unsigned long long, unsigned long long>> entered_;
};
