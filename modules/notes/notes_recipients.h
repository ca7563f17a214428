// Names and addresses of a mail note: Notes names ("CN=.../O=..."), Internet
// forms ("Name <a@b>"), and the recipients of its name lists.
#pragma once

#include <string>
#include <vector>

#include "header_part_fields.h"
#include "mdat.h"
#include "notes/notes_types.h"

// An address taken from a text holding '@': "Name <a@b>" gives "a@b" and
// leaves "Name" in Text. Empty when the text holds no '@'.
std::string ParseMailAddress(std::string& Text);
// A Notes or Internet name reduced to its display part; Address, when empty,
// receives the address it names.
void SplitNotesName(std::string& Name, std::string& Address);
void AddNotesRecipient(mdat* Record, int Type, const std::string& Name, const std::string& Address);
// The entries of a Notes name list as recipients of Type.
void ReadNameList(notes::NOTEHANDLE Note, const char* Item, mdat* Record, int Type);
// The entries of a list of where replies go ("Name <a@b>", an address or a
// Notes name), in UTF-8; entries that name no Internet address are passed
// over.
std::vector<ReplyAddress> ReadReplyToList(notes::NOTEHANDLE Note, const char* Item);
// The entries of an Internet address list replace, in order, the addresses
// of the recipients of Type; an empty or "." entry keeps its recipient's.
void ReadInetList(notes::NOTEHANDLE Note, const char* Item, mdat* Record, int Type);
