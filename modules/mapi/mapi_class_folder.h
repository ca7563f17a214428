// What the calendar and task readers share: the walk of a folder's contents
// table, the opening of each row's message, the body as the item's notes,
// and the report of each item. Both take "now" from mapi::Now(), the
// platform's clock, which tests fix.
#pragma once

#include "folder_run.h"
#include "mapi/mapi.h"
#include "mapi_folder_table.h"
#include "mapi_handles.h"

#include <functional>

// Opens the folder in Store, its contents table with Columns, logs
// "Converting Outlook <What>, entries=<rows>" and hands the rows to ReadRow
// 50 at a time until the table ends or ReadRow answers false. A folder or
// table that does not open ends the walk before any row (logged).
void ReadClassFolderRows(const FolderRecord& Folder, mapi::IMsgStore* Store, const mapi::SPropTagArray& Columns,
                         const char* What, const std::function<bool(const mapi::SRow&)>& ReadRow);

// The message a row names; null when there is none or it does not open
// (logged "VL Warning: OpenEntry failure: <code>").
MapiRef<mapi::IMessage> OpenRowMessage(mapi::IMsgStore* Store, const mapi::SBinary* EntryId);

// How reading an item's body ended.
enum class NotesResult { kRead, kStreamFailed, kWriteFailed };
// The plain body as the record's notes part, read to the end of its stream;
// an item without a body gets none. A stream that does not open is logged
// with Which ("VL Warning: Error <code> on OpenProperty (<Which>)").
NotesResult ReadNotesBody(mdat* Record, mapi::IMessage* Message, const char* WorkDir, const char* Which);

// Reports the item to StatusMsg and releases the record; false when the job
// asked the folder to end.
bool ReportItem(FolderRun& run, int Status);

// The value of a column of the row, or null when the row lacks it.
const mapi::SPropValue* RowValue(const mapi::SRow& Row, mapi::ULONG Tag);

// The /VIAVL filter: ITEM_MARKER_FILTERED (logged) for an item the job
// leaves out by its migration marker, else ITEM_CONVERTED.
int MarkerStatus(bool Marked);

// Hands the item on with OutputMsg (its attachments checked against
// /MAXATTACHSIZE first) and records it under DuplicateKey when taken; its
// status. *Stop is set when the job asked to stop.
int HandOn(FolderRun& run, const char* DuplicateKey, int ItemIndex, bool* Stop);
