// The folder list of a GroupWise session: the mailbox's folders as the walk
// of the folder tree finds them, then the "Tasks" entry and the address
// books; the console numbers them in sorted order.
#pragma once

#include "gw_com.h"

#include <memory>
#include <string>
#include <vector>

inline constexpr size_t kMaxGwFolders = 10000;
// The folder type of a calendar.
inline constexpr int kCalendarFolderType = 6;

struct GwFolderEntry {
    std::string path;     // the folder's own name, or the name the entry was added under
    std::string display;  // levels joined by '^': what the console shows
    std::string sortPath; // the display path with '^' as '/'
    int level = 0;        // below the mailbox root, 0 the top level
    std::string parent;   // the display path of the folder above, listed or not
    int count = 0;        // items counted when listed
    int type = 0;         // GroupWise folder type
    int fclass = 0;       // FCLASS_MAIL, _CONTACTS, _CALENDAR, _TASKS
    int extra = 0;        // an address book's index
    std::u16string folderId;
    std::shared_ptr<gw::IGWDocumentLibrary> library;  // a document library's entry: the library
};

// Appends an entry (path and sort path from Path, with '/' inside a name kept
// as '\'); false when the list is full, which is logged once with the first
// name left out.
bool AddFolderEntry(const std::string& Path, const std::string& Display, int Count, int Class,
                    int Extra);

// Adds Folder's subfolders, recursively, to the list (the root itself is not
// listed); then Create_Folderpaths fills display and sort paths. A folder
// below one the list leaves out keeps its whole path.
void InsertSubfolder(gw::IGWFolder* Folder);
void CreateFolderpaths();

// The item count of a folder (through the /GWQUERY expression when set).
int FindMessages(gw::IGWFolder* Folder);

// Opens a listed folder again: by its display path (Index below 0; a
// FolderType other than 0 must match) or by its index. 1 with *Out set, else 0.
int FindGWFolder(const std::string& Path, gw::IGWFolder** Out, int FolderType, int Index);

void GetTaskFolders();
void GetABFolders();

// Sorts by sort path without regard to case, as the console numbers them.
void SortFolderList();
