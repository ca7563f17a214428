// The reader of contacts folders: every contact and personal distribution
// list of the folder as a contact record (ObjectType OBJ_CONTACT), handed
// to OutputMsg and reported to StatusMsg.
#pragma once

#include "folder_run.h"
#include "mapi/mapi.h"
#include "mapi_folder_table.h"

// What ended a contacts folder.
enum ContactFolderEnd : int {
    CONTACTS_DONE = 0,
    CONTACTS_FOLDER_NOT_OPENED = 2,
    CONTACTS_NO_TABLE = 3,
    CONTACTS_COLUMNS_NOT_SET = 6,
    CONTACTS_ROWS_NOT_READ = 7,
};

// Reads the contacts folder `Folder` of `Store`; run.ItemCount receives the
// contacts and lists handled, run.AttachCount 0.
int ReadContactFolder(FolderRun& run, const FolderRecord& Folder, mapi::IMsgStore* Store);

// The members of a list kept in its member stream, added to the record as
// to-recipients. 1 when the list has a member stream, else 0.
int ReadListStream(mapi::IMessage* Item, mdat* Record, int CodePage);

// Marks a source list as edited (/D221), so that it is not read as new again.
void MarkListEdited(mapi::IMessage* Item, const char* ListName);

// A birthday as the record keeps it, "MM/DD/YYYY": the date of the midnight
// nearest to the time, whatever the zone of the job.
std::string BirthdayText(const FILETIME& Midnight);
