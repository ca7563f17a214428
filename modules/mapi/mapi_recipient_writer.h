// Recipients of items being written: one-off entry ids and the recipient
// rows of mail messages and calendar entries. The record is only read.
#pragma once

#include "header_part_fields.h"
#include "mapi/mapi.h"
#include "mdat.h"

#include <string>
#include <vector>

// A one-off entry id of a display name, address type and address (UTF-8):
// the one-off provider's header and the three texts, each ended by a NUL,
// in UTF-16 (8-bit texts unchanged under /NOUNICODE). Sized to its texts.
std::vector<mapi::BYTE> OneOffEntryId(const std::string& Name, const std::string& AddressType,
                                      const std::string& Address);
// The same with the given flag byte of the header (0x80 set: UTF-16 texts,
// else 8-bit texts unchanged), whatever /NOUNICODE says.
std::vector<mapi::BYTE> OneOffEntryIdWithFlags(const std::string& Name, const std::string& AddressType,
                                               const std::string& Address, mapi::BYTE Flags);

// Where replies to a message go, as PR_REPLY_RECIPIENT_ENTRIES (a flat
// entry list of one-off ids, each padded to four bytes) and
// PR_REPLY_RECIPIENT_NAMES (the names, an address standing in for a
// missing one, joined by ';').
struct ReplyRecipients {
    std::vector<mapi::BYTE> entries;
    std::string names;
};
ReplyRecipients ReplyRecipientsOf(const std::vector<ReplyAddress>& Addresses);

// "Last, First <addr>" as "First Last <addr>"; other names unchanged.
std::string SwapLastFirst(const std::string& Name);
// The text between '<' and the next '>', when the text holds both.
std::string StripAngleAddress(const std::string& Address);
// The display name the /D1 rule gives: an address holding '<' replaces it;
// otherwise a non-empty address joins it as "name <addr>", the name quoted
// when it holds a comma.
std::string AddressInName(const std::string& Name, const std::string& Address);

// Adds the record's recipients to the message, one ModifyRecipients each.
// WriteContext completes addresses without '@'; CodePage is the /QEB code
// page (0 none). 0 always.
int WriteRecipients(const mdat* Record, mapi::IMessage* Message, const char* AddressType,
                    const char* WriteContext, int CodePage);

// Adds the record's attendees of a calendar entry; Organizer receives the
// organizer's name. The number added, but 0 when only the organizer was.
int WriteAttendees(const mdat* Record, mapi::IMessage* Item, std::string& Organizer);
