// The readers' hand-on of one filled record: the item's status, the status
// report, and the output through velcore.
#pragma once

#include "folder_run.h"
#include "module.h"

#include <functional>

// Where the readers' hand-on differs from one module to the next.
struct ArchiveHandOnRules {
    // Whether a duplicate answer overrides an item that is out of range or
    // not selected (the question is then always asked), or the question is
    // asked only of an item that is still to be converted.
    bool duplicateOverrides = true;
    // Whether MsgDate is shifted by the job's offset before output.
    bool shiftDate = false;
};

// The recipient limit of a folder: the job's MaxRecipients, at most 5000.
int ArchiveRecipientLimit(int MaxRecipients);

enum class ArchiveItemEnd { Next, StopFolder };

// Sets the status of the filled record (out of range, not selected by the
// search, already migrated, an attachment over the run's limit: skipped),
// reports it, and hands an item with status 0 to OutputMsg. The record is
// released either way. OutputMsg's answer does not stop the folder;
// StatusMsg's stop flag does.
// Attachments is called only for an item that passed the filters, before
// the attachment limit is looked at: it may ready the item's parts and
// answers how many attachments the item adds to the folder's count when it
// goes to output.
ArchiveItemEnd ArchiveHandOnItem(FolderRun& run, const ArchiveHandOnRules& rules,
                                 const std::function<int()>& Attachments);

// Reports the item in run's record, which could not be read (the reader has
// logged why), as a failed item in its place of the folder; the record is
// released. StatusMsg's stop flag ends the folder.
ArchiveItemEnd ArchiveReportFailedItem(FolderRun& run);
