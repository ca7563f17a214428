// The content of an opened mail item: its recipients and its body parts.
#pragma once

#include "mapi/mapi.h"
#include "module.h"

// Appends the message's to, cc and bcc recipients to the record.
void ReadRecipients(mdat* Record, mapi::IMessage* Message);

// Fills the next recipient (name and address cut to 255 characters, double
// quotes removed from the name) and raises nrecip; null when no slot is free.
mdat_recip* AddRecipient(mdat* Record, int RecipType, const std::string& Name, const std::string& Address);

// How reading the body parts ended.
enum class BodyResult {
    kRead,        // every part added
    kPassOver,    // a body stream failed: the item is passed over
    kPartFailed,  // a part could not be added or written: the folder ends
};

// Adds the HTML body (when the message has one) as "HTML Part" and the plain
// body as "Message Text" (always, empty when the message has none).
BodyResult ReadBodyParts(mdat* Record, mapi::IMessage* Message, const char* WorkDir);

// Reads one body property into a part of the given name and type, empty when
// the message lacks the property.
BodyResult ReadBodyPart(mdat* Record, mapi::IMessage* Message, mapi::ULONG Tag, const char* Name, int Type,
                        const char* WorkDir);

// The HTML body tag the message's property list holds (the later of the two
// when it holds both), or 0.
mapi::ULONG HtmlBodyTag(mapi::IMessage* Message);
