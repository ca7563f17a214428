// Writing mail records into the current target folder of the session.
#pragma once

#include "com/com_date.h"
#include "gw_com.h"
#include "mdat.h"

// gwSendMessage's answers.
enum : int {
    GWSEND_OK = 0,
    GWSEND_NO_FOLDER = 1,       // the target folder's messages cannot be used
    GWSEND_NO_MESSAGE = 2,      // the new message cannot be used
    GWSEND_NO_SUBJECT = 3,
    GWSEND_NO_BODY = 4,
    GWSEND_NO_BODY_FILE = 5,
    GWSEND_NO_ATTACHMENTS = 6,  // the attachment collection cannot be used
};

// Writes Record as a mail item; an item a later step fails on is deleted
// again, so nothing half made stays behind.
int gwSendMessage(mdat* Record, const char* WorkDir);

// Adds the record's file parts (nested records' included) to Message, each
// file dated Date (local parts) and removed once added. GWSEND_OK or
// GWSEND_NO_ATTACHMENTS.
int AttachGwParts(gw::IGWMessage* Message, mdat* Record, const char* WorkDir, const com::CivilTime& Date);
