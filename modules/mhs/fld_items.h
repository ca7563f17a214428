// One folder record made into the message record: sender, subject, date,
// the text part and the attachments.
#pragma once

#include "fld_record.h"
#include "mdat.h"
#include "mhs_state.h"

// ConvertFolder's answers. An item that cannot be filled ends the folder
// with its answer; an item that cannot be read whole is a failed item and
// the folder goes on (FLD_ITEM_UNREADABLE, never answered by ConvertFolder).
enum : int {
    FLD_ITEM_UNREADABLE = -1,        // its text or an attachment cannot be read (logged)
    FLD_FOLDER_DONE = 0,
    FLD_FOLDER_CANNOT_OPEN = 1,      // no such folder, or its file does not open
    FLD_FOLDER_REFUSED = 1,          // velcore refused the part of a single attachment
    FLD_FOLDER_NO_SCRATCH_FILE = 2,  // an item's text lines could not be written out
    FLD_FOLDER_NO_TEXT_PART = 3,     // velcore refused an item's text part
};

// Fills r from one folder record: FLD_FOLDER_DONE, FLD_ITEM_UNREADABLE or
// the answer that ends the folder. *attachments gets how many attachments the record names.
// workDir ends in '/'.
int FillFldItem(const MhsState& m, mdat* r, const FldRecord& rec, const char* workDir,
                int recipLimit, int* attachments);
