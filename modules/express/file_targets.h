// The module as the target of contacts, calendars and tasks: InitWrite opens
// the output file of the folder's class (the Database path of the writing
// logon), WriteMsg hands each contact, calendar or task record to its
// writer, CloseWrite closes the file. Mail folders are not handled here.
#pragma once

#include "contact_output.h"
#include "mdat.h"
#include "vcs_output.h"

#include <string>

struct ExpressState;

struct FileTargets {
    ContactOutputFile contacts;
    CalendarOutputFile calendar;
};

// INITWRITE_READY, or INITWRITE_FAILED when the folder class's files did
// not open (logged), so that the driver skips the folder.
int OpenFileTarget(ExpressState& e, int folderClass);
// The writer's answer for the record: WRITE_OK or WRITE_ITEM_FAILED.
int WriteFileTargetRecord(ExpressState& e, mdat& record, const char* workDir);
// CLOSE_OK, or CLOSE_FAILED when what the folder took could not be closed.
int CloseFileTarget(ExpressState& e, int folderClass);
