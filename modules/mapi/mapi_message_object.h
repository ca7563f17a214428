// A whole message object read into a record: what an embedded message
// becomes inside the record of the item that carries it.
#pragma once

#include "mapi/mapi.h"
#include "module.h"

// Fills Record from Message: code page, subject, sender, date, recipients,
// the plain body (as UTF-8, whatever its stored form), the HTML body and the
// attachments. A body stream that does not
// open is logged and left out. False when the reading ended early because a
// part could not be added or its file written: the record is then not the
// whole message.
bool ReadMessageObject(mapi::IMessage* Message, mdat* Record, const char* WorkDir);
