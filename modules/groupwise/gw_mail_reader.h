// Reading GroupWise mail items into the message record: the header fields,
// recipients, the body as part 0, attachments as file parts and embedded
// messages as nested records.
#pragma once

#include "gw_com.h"
#include "mdat.h"

#include <string>

// The bytes of a sender's name or subject a mail item takes.
inline constexpr size_t kMailTextMax = 508;

// GetGWMessage's answers. GWMSG_FAILED: the item could not be read whole
// (logged); it is a failed item, never a skipped one.
enum : int { GWMSG_READ = 0, GWMSG_FAILED = 97, GWMSG_SKIP = 98, GWMSG_STOP = 99 };

// What the reader of one folder carries from item to item.
struct GwMailFolderRead {
    // 1 in the mailbox and the Sent Items folders: their outgoing items are
    // passed over, the sent-items query reads them
    int wantedBoxType = 0;
    int sentSkipped = 0;    // sent items the folder passed over
    long listed = 0;        // the folder's count: /D67 reads on past it until the items run out
};

// Reads item N (from 1) of Items into Record. Message receives the item
// when it was read, for a deletion once the target holds it.
int GetGWMessage(const char* WorkDir, mdat* Record, gw::IGWCollection* Items, int N,
                 GwMailFolderRead& Read, Ref<gw::IGWMessage>* Message);

// How a reader takes the recipients and attachments of its items.
struct GwItemRules {
    bool mailRecipients = true;  // types To/Cc/Bc and encoded names; else the sent-items
                                 // and trash form: Cc unless To, names through CleanFromText
    bool skipUnnamed = true;     // attachments without a display name are passed over
    bool filtered = true;        // /D31 and /D80 apply
    bool typed = true;           // the /D64 name and "mime.822"/"Header" give their part types
    size_t fileNameMax = 500;
};
inline constexpr GwItemRules kMailItemRules{};
inline constexpr GwItemRules kEmbeddedItemRules{true, false, true, true, 500};
inline constexpr GwItemRules kSentItemRules{false, false, false, false, 127};
inline constexpr GwItemRules kTrashItemRules{false, false, true, true, 127};

// The pieces of an item the readers share. The recipients answer false when
// the item has none to read; the body GWMSG_SKIP when the item has none and
// GWMSG_STOP when its part file cannot be made; the attachments read
// whatever they can.
void FillGwPriority(gw::IGWMessage* Message, mdat* Record);
void FillGwSender(gw::IGWMessage* Message, mdat* Record);
// Answers the local date as GroupWise gave it (0 for none).
com::DATE FillGwDate(gw::IGWMessage* Message, mdat* Record);
bool ReadGwRecipients(gw::IGWMessage* Message, mdat* Record, bool Expanded, const GwItemRules& Rules);
int ReadGwBody(gw::IGWMessage* Message, mdat* Record, const char* WorkDir);
void ReadGwAttachments(gw::IGWMessage* Message, mdat* Record, const char* WorkDir, int Depth,
                       const GwItemRules& Rules);

// A recipient name of a sent or deleted item: the word after "TO:" up to its
// first '.' or ':', else the name before ';' without a quoted ". suffix.
void CleanFromText(std::string& Text);

// Fills Nested from an embedded message; Depth counts the messages around it
// (1 for one attached to an item), and deeper than 20 are left empty.
void GetForwardedMsg(gw::IGWAttachment* Attachment, mdat* Nested, const char* WorkDir, int Depth);
