// The readers' hand-on of one filled record: the item's status, the status
// report, and the output through velcore.
#pragma once

#include "module.h"

// What a reader's ConvertFolder passes through to every item of the folder.
struct ArchiveFolderRun {
    mdat* Record;
    OutputMsgProc OutputMsg;
    StatusMsgProc StatusMsg;
    const char* WriteContext;
    const char* SearchArgs[3];
    int MaxAttachSize;
    const FILETIME* DateFilter;
    const char* WorkDir;
    const char* DuplicateKey;  // the folder's name as the reader opened it
    int ItemCount = 0;         // items handed on; also the next item's number
    int AttachCount = 0;       // attachments handed on
};

// The recipient limit of a folder: the job's MaxRecipients, at most 5000.
int ArchiveRecipientLimit(int MaxRecipients);

enum class ArchiveItemEnd { Next, StopFolder };

// Sets the status of the filled record (out of range, not selected by the
// search, already migrated), reports it, and hands an item with status 0 to
// OutputMsg with its Attachments counted. The record is released either way.
// A duplicate answer overrides the other statuses. OutputMsg's answer does not
// stop the folder; StatusMsg's stop flag does.
ArchiveItemEnd ArchiveHandOnItem(ArchiveFolderRun& run, int Attachments);
