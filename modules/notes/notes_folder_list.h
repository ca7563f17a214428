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
// The view a mail folder is read from: its standard view or its raw name.
std::string MailFolderView(const NotesFolder& Folder);
// Finds a mail folder's view: the shared lookup for a standard folder or in
// shared-folder mode, else the private one, and the other on not found.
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
// ')|', ') |' or '|' (a "Threads" view under /SHOWVIEWS keeps the name inside
// its parentheses). Exposed for tests.
std::string CutFolderTitle(const std::string& Title, bool ShowViews);
// The display form of a raw name without the text conversion: blanks before
// '\' removed, '^' as '<', then '\' as '^'.
std::string DisplayFolderName(std::string Raw);
