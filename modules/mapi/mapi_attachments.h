// The attachments of a read message as parts of its record.
#pragma once

#include "mapi/mapi.h"
#include "module.h"

#include <string>

#include <vector>

// At most this many attachments of one message are read.
inline constexpr mapi::ULONG kMaxAttachments = 495;
// At most this many replace times of hidden exception attachments are kept.
inline constexpr size_t kMaxHiddenTimes = 512;

// Appends the message's attachments to the record: those by value as file
// parts with their names and content ids, OLE objects as their content,
// MIME attachments parsed into the record, embedded messages as message
// parts with nested records (or, unless EmbedAsRecord, as .msg file parts).
// With SkipHidden, hidden attachments without content id are not read: their
// replace times go to HiddenExceptionTimes(). An attachment that does not
// open or whose copy fails is logged and left out; the walk goes on.
void ReadAttachments(mdat* Record, mapi::IMessage* Message, const char* WorkDir, bool EmbedAsRecord = true,
                     bool SkipHidden = false);

// Whether a message whose row gives this PR_HASATTACH (null: the row lacks
// it) is to have its attachment table read. A store may keep the flag only
// in PR_MESSAGE_FLAGS, so a missing value never means "no attachments".
inline bool MayHaveAttachments(const mapi::SPropValue* HasAttach) { return !HasAttach || HasAttach->Value.b; }

// The replace times of the hidden exception attachments the last
// ReadAttachments passed over, in table order.
std::vector<FILETIME>& HiddenExceptionTimes();

// Rewrites Name as base, number and extension ("a.txt", "a2.txt", "a3.txt")
// until no part of the record bears it.
void MakeUniquePartName(const mdat* Record, std::string& Name);
