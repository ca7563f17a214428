// The attachments of a read message as parts of its record.
#pragma once

#include "mapi/mapi.h"
#include "module.h"

#include <string>

// At most this many attachments of one message are read.
inline constexpr mapi::ULONG kMaxAttachments = 495;

// Appends the message's attachments to the record: those by value as file
// parts with their names and content ids, embedded messages as message parts
// with nested records. An attachment that does not open or
// whose copy fails is logged and left out; the walk goes on.
void ReadAttachments(mdat* Record, mapi::IMessage* Message, const char* WorkDir);

// Rewrites Name as base, number and extension ("a.txt", "a2.txt", "a3.txt")
// until no part of the record bears it.
void MakeUniquePartName(const mdat* Record, std::string& Name);
