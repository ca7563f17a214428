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
    GWSEND_NO_KEY = 7,          // the item refuses its source key
    GWSEND_NO_RECIPIENTS = 8,   // the item's recipients cannot be used or refuse one
    GWSEND_NO_HEADER = 9,       // the item refuses its priority, Message-ID or read state
};

// GroupWise's one priority of a mail or an appointment: 1 low, 2 normal,
// 3 high. A record marked high or urgent either way goes high.
long GwPriorityOf(const mdat& Record);

// Learns the source keys the session's target folder holds (gw_item_keys.h).
// False, logged, when its items cannot be read.
bool LearnMailTargetKeys();

// Writes Record as a mail item, stamped with its source key as the last
// step; an item a later step fails on is deleted again, so nothing half made
// stays behind. An item whose key the target folder holds already is not
// written again.
int gwSendMessage(mdat* Record, const char* WorkDir);

// Adds the record's file parts to Message, and each embedded message as a
// message file (.eml) holding its own parts; each file dated Date (local
// parts; null for an item without a date, whose files keep their own) and
// removed once added, unless KeepPartFiles (the files serve more than one
// item). GWSEND_OK or GWSEND_NO_ATTACHMENTS.
int AttachGwParts(gw::IGWMessage* Message, mdat* Record, const char* WorkDir, const com::CivilTime* Date,
                  bool KeepPartFiles = false);
