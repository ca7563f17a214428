// Calendars read into calendar records: appointments, notes and (under
// /D95) tasks of a calendar folder, each filtered and handed to the target.
#pragma once

#include "folder_run.h"
#include "gw_com.h"
#include "gw_folder_list.h"

#include <functional>
#include <string>

// GetGWCalendar's answers: GWCAL_FAIL for an entry that cannot be read (it
// is named in the log).
enum : int { GWCAL_READ = 0, GWCAL_FAIL = 97, GWCAL_SKIP = 98, GWCAL_END = 99 };

// Reads item ItemNumber (from 1) of Items into Record; with TasksOnly only
// tasks are read. Message receives the item when it was read, for a deletion
// once the target holds it.
int GetGWCalendar(mdat* Record, const char* WorkDir, gw::IGWCollection* Items, int ItemNumber, bool TasksOnly,
                  Ref<gw::IGWMessage>* Message);

// Converts the calendar folder listed at Entry; run's counts say what was
// handed on. 1 when its messages cannot be opened, else 0.
int ConvertCals(FolderRun& run, const GwFolderEntry& Entry, int FolderNumber, bool TasksOnly);

// The recipients of a calendar entry or task: an empty name takes the
// address; with AllTo every one is a To recipient, else the target type
// decides and the organizer's own name marks the organizer. The count of
// the collection, or -1 when it cannot be read.
int ReadGwInvitees(gw::IGWMessage* Message, mdat* Record, const std::string& Organizer, bool AllTo);

// Walks the attachments of a calendar entry or task ("calendar", "task"):
// Visit gets each with its object type and answers false to end the walk.
void WalkEntryAttachments(gw::IGWMessage* Message, const char* Kind,
                          const std::function<bool(gw::IGWAttachment*, long)>& Visit);

// Saves a file attachment as the record's next part of PartType; false when
// the record holds no more parts (a file that cannot be saved is logged and
// left out).
bool SaveCalendarFile(gw::IGWAttachment* Attachment, mdat* Record, const char* WorkDir, int PartType,
                      const std::string& Name);

// The last entry GetGWCalendar read, which a repeat of it is compared with;
// forgotten at Logoff.
void ForgetLastCalendarEntry();
