// What a record's message keeps in header fields of its own that the record
// has no field for: the Reply-To addresses its headers part holds, and the
// subject an attached message file names itself by.
#pragma once

#include "mdat.h"

#include <string>
#include <string_view>
#include <vector>

struct ReplyAddress {
    std::string name;     // UTF-8, encoded words decoded; may be empty
    std::string address;
};

// The unfolded value of the first field Name (with its colon) in the
// record's headers part; empty when it has none.
std::string HeaderPartField(const mdat* Record, const char* WorkDir, std::string_view Name);

// The addresses of the first Reply-To field in the record's headers part;
// none when the record has no headers part or it no such field.
std::vector<ReplyAddress> ReplyToAddresses(const mdat* Record, const char* WorkDir);

// Whether the part is the message's own header block, which a writer may
// copy or show whole: a PART_HEADERS part not made from fields alone.
bool IsMessageHeaderBlock(const mdat_part* Part);

// Gives the record a Reply-To field naming Addresses (UTF-8), for a store
// that holds where replies go apart from the message's headers: added to
// its headers part when that names none, or as a headers part of that field
// alone (PART_HEADER_FIELDS_ONLY) when the record has none. Nothing changes
// when Addresses is empty or the headers part names a Reply-To already.
// false when the part could not be written.
bool AddReplyToField(mdat* Record, const char* WorkDir, const std::vector<ReplyAddress>& Addresses);

// The decoded Subject field of the message file at Path; empty when it has
// none or the file cannot be read.
std::string MessageFileSubject(const char* Path);

// The name a message file is attached under: its subject (at most 200
// bytes, cut between characters) with the characters no file name may
// hold replaced by '_', and ".eml"; "Message.eml" for a message without a
// subject or with one that is no UTF-8.
std::string MessageFileName(std::string_view Subject);
