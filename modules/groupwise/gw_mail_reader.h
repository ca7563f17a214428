// Reading GroupWise mail items into the message record: the header fields,
// recipients, the body as part 0, attachments as file parts and embedded
// messages as nested records.
#pragma once

#include "gw_com.h"
#include "mdat.h"

// GetGWMessage's answers.
enum : int { GWMSG_READ = 0, GWMSG_SKIP = 98, GWMSG_STOP = 99 };

// What the reader of one folder carries from item to item.
struct GwMailFolderRead {
    int wantedBoxType = 0;  // 1 in the mailbox folder: only received items
    int sentSkipped = 0;    // sent items the mailbox folder passed over
};

// Reads item N (from 1) of Items into Record. Message receives the item
// when it was read, for a deletion once the target holds it.
int GetGWMessage(const char* WorkDir, mdat* Record, gw::IGWCollection* Items, int N,
                 GwMailFolderRead& Read, Ref<gw::IGWMessage>* Message);

// Fills Nested from an embedded message; Depth counts the messages around it
// (1 for one attached to an item), and deeper than 20 are left empty.
void GetForwardedMsg(gw::IGWAttachment* Attachment, mdat* Nested, const char* WorkDir, int Depth);
