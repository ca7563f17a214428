// The module as the target of contacts, calendars and tasks: InitWrite opens
// the output file of the folder's class (the Database path of the writing
// logon), WriteMsg hands each contact, calendar or task record to its
// writer, CloseWrite closes the file. Mail folders are not handled here.
//
// Each record written is noted with its item's key in the key file beside
// the output (output_key_file.h) and answered WRITE_TAKEN; the files are
// synced every few records and when the folder closes, and only then are
// the records reported durable, so that velcore records no item the disk
// may not hold yet.
#pragma once

#include "contact_output.h"
#include "mdat.h"
#include "output_key_file.h"
#include "vcs_output.h"

#include <string>

struct ExpressState;

struct FileTargets {
    ContactOutputFile contacts;
    CalendarOutputFile calendar;
    OutputKeyFile keys;
    int taken = 0;        // records answered WRITE_TAKEN since the last sync
};

// At the writing logon: locks the output files and checks that they take
// this job's records (output_key_file.h). LOGON_OK, or LOGON_BAD_DATABASE
// (logged).
int PrepareFileTargets(ExpressState& e);
// INITWRITE_READY, or INITWRITE_FAILED when the folder class's files did
// not open (logged), so that the driver skips the folder.
int OpenFileTarget(ExpressState& e, int folderClass);
// The writer's answer for the record: WRITE_TAKEN, WRITE_OK (the record
// durable already, or found among those an earlier run wrote) or
// WRITE_ITEM_FAILED.
int WriteFileTargetRecord(ExpressState& e, mdat& record, const char* workDir);
// CLOSE_OK, or CLOSE_FAILED when what the folder took could not be made
// durable or closed.
int CloseFileTarget(ExpressState& e, int folderClass);
