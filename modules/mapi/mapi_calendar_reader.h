// The calendar reader: each appointment of a source calendar folder as a
// calendar record with its attendees, notes, recurrence and exceptions,
// handed on whole or, where the target cannot take the series, as its
// single occurrences.
#pragma once

#include "folder_run.h"
#include "mapi/mapi.h"
#include "mapi_folder_table.h"

// Reads the calendar folder into run's record item by item; every item is
// reported to StatusMsg. run.ItemCount gets the number handed on.
void ReadCalendarFolder(FolderRun& run, const FolderRecord& Folder, mapi::IMsgStore* Store);

// Appends the appointment's recipients to the record (the organizer with
// type RECIP_ORGANIZER) and tells whether the organizer is the user /D222
// names: by address, or by the last "CN=" element of an X.500 address.
bool IsUserOrganizer(mapi::IMessage* Message, mdat* Record);
