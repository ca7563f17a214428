// Where replies to a message read from a store go: the store keeps them
// apart from the message's headers, as a flat list of one-off entry ids
// (PR_REPLY_RECIPIENT_ENTRIES).
#pragma once

#include "header_part_fields.h"
#include "mapi/mapi.h"
#include "mdat.h"

#include <cstddef>
#include <vector>

// The addresses of a flat entry list: a count, a size, then each entry id
// after its length, padded to four bytes. Ids that are no one-off id or run
// past the end are passed over; 8-bit texts are in CodePage.
std::vector<ReplyAddress> ReplyAddressesOfEntryList(const mapi::BYTE* Entries, size_t Size, int CodePage);

// Gives the record the Reply-To field the message's reply recipients name,
// when its headers part names none. false when the field could not be
// written; true when the message has no reply recipients.
bool ReadReplyRecipients(mdat* Record, mapi::IMessage* Message, const char* WorkDir);
