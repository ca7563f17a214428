// The folder table of the session database: its folders, the standard
// views under their display names, and the contacts, tasks and calendar
// entries, each with its item count and class.
#pragma once

#include <string>
#include <vector>

#include "module.h"
#include "notes/notes_types.h"

struct NotesFolder {
    std::string raw;      // the title as Notes gives it, cut, or a standard name
    std::string display;  // converted, '\' as '^'
    int count = 0;
    int fclass = FCLASS_MAIL;
    // The design note the folder search found; 0 for a standard entry,
    // which is read through its standard view. A folder is opened by its
    // note, not looked up by name: a user's "To Do" or "Contacts" is not the
    // view of that name, and "Case" and "case" are two folders.
    notes::NOTEID note = 0;
};

// At most this many entries are listed.
inline constexpr size_t kMaxNotesFolders = 11000;

// Rebuilds the table from the session database and hands each entry to
// FolderName as "name {VL:count:FCLASS:class}".
void BuildFolderTable(FolderNameProc FolderName);
const std::vector<NotesFolder>& FolderTable();
// The entry, or null when the number is outside the table.
const NotesFolder* FolderAt(int FolderNumber);
void FreeFolderTable();

// The Notes view of a standard display name ("Inbox" -> "$Inbox"); null for
// another name.
const char* StandardView(const std::string& Display);
// The view a mail folder is read from: a standard entry's standard view, or
// its raw name.
std::string MailFolderView(const NotesFolder& Folder);
// Finds a mail folder's view: a listed folder's own note; else the shared
// lookup for a standard folder or in shared-folder mode, else the private
// one, and the other on not found.
notes::STATUS FindFolderView(const NotesFolder& Folder, const std::string& View, notes::NOTEID* Id);

// The view the calendar is counted and read through: "$Meetings", or
// "$MeetingsAllByDate2" where "$Meetings" shows no entry (older mail
// templates). Chosen on first use and kept for the rest of the session, so
// the folder list and the reader see the same entries.
const std::string& MeetingsView();

// Entries of the view of that name (shared lookup), category rows included;
// false when there is no such view.
bool CountViewEntries(const char* Name, int* Count);
// Document entries of an open collection, all pages.
int CountCollectionDocuments(notes::HCOLLECTION Collection);

// The cuts a view or folder title gets before it is listed: the alias after
// ')|', ') |' or '|' and the blanks before it (a "Threads" view under
// /SHOWVIEWS keeps the name inside its parentheses). A name's own leading
// and trailing blanks are kept: they are part of the folder's name.
// Exposed for tests.
std::string CutFolderTitle(const std::string& Title, bool ShowViews);
// Whether a title names a hidden view or folder: its name, before any alias,
// is wholly in parentheses ("($Inbox)|$Inbox", "(RULES)"); "(Archive) 2023"
// is a folder of the user's.
bool IsHiddenTitle(const std::string& Title);
// The display form of a raw name without the text conversion: blanks before
// '\' removed, the writer's doubled lone underscores made single again, '^'
// as '<', then '\' as '^'.
std::string DisplayFolderName(std::string Raw);
