// One folder's outcome as a line of text: its items by status, what the
// target holds and the attachments of those items. vlrun prints it; the job
// process writes it to the job log, so a count in the completion report can
// be traced to its folder.
#pragma once

#include "job.h"

#include <string>

// "Inbox -> Archive^Inbox: 3 items; converted 2, duplicate 0, out of range 0,
// marker filtered 0, subject filtered 0, deleted in source 0, skipped 1,
// unreadable 0; written 2, failed 0; attachments 1"
std::string FolderCountsText(const velcore::FolderOutcome& folder);

// The items of the folder that are left for a re-run: handed to the target
// and not held, unreadable, or listed and never read because the job
// stopped. Items passed over on purpose and duplicates are not among them.
int NotMigrated(const velcore::FolderOutcome& folder);
