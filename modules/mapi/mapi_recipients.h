// The recipients of a read message: its recipient table turned into the
// record's to, cc and bcc recipients, with Internet addresses where the
// table, the address list or the job's naming rule gives one.
#pragma once

#include "mapi/mapi.h"
#include "module.h"

#include <string>

// Appends the message's to, cc and bcc recipients to the record. WriteContext
// is the target's address rule for names without an address (may be empty).
void ReadRecipients(mdat* Record, mapi::IMessage* Message, const char* WriteContext);

// The text without its double quotes.
std::string RemoveQuotes(std::string text);

// Fills the next recipient (name and address cut to 255 characters, double
// quotes removed from the name) and raises nrecip; null when no slot is free.
mdat_recip* AddRecipient(mdat* Record, int RecipType, const std::string& Name, const std::string& Address);
