// Writing calendar and task records into the calendar folder InitWrite
// opened: appointments with their invitees, place and times, tasks with
// their dates and priority, both with their notes and attachments.
#pragma once

#include "mdat.h"

// gwWriteCal's and gwWriteTask's answers.
enum : int {
    GWITEM_OK = 0,
    GWITEM_NOT_MADE = 2,       // the item or its recipients cannot be used
    GWITEM_NO_TEXT = 3,        // the subject or body cannot be used
    GWITEM_NO_ATTACHMENTS = 6, // the attachment collection cannot be used
    GWITEM_NO_KEY = 7,         // the item refuses its source key
};

// Opens the messages of the calendar folder (by the calendar folder name;
// of type calendar unless /GWCAF named it) for the two writers and learns
// the source keys its items carry (gw_item_keys.h). INITWRITE_READY, or
// INITWRITE_FAILED (logged) when it cannot be found, opened or read.
int InitCalendarWrite();

// Write one record into the opened calendar folder, stamped with its source
// key as the last step. An item a later step fails on is deleted again, so
// nothing half made stays behind; an item whose key the folder holds already
// is not written again.
int gwWriteCal(mdat* Record, const char* WorkDir);
int gwWriteTask(mdat* Record, const char* WorkDir);
