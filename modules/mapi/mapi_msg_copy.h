// A message object saved as a .msg compound file: the "Outlook Message.msg"
// copy of an item, and embedded messages kept as files.
#pragma once

#include "mapi/mapi.h"
#include "module.h"

// Saves Message into a new .msg file at Path (replacing one there). The
// record's recipient count chooses the file version under /ODF. False, with
// a warning logged, when the file was not made whole.
bool SaveMsgFile(mapi::IMessage* Message, const char* Path, const mdat* Record);

// Adds a file part "Outlook Message.msg" holding the message's copy, unless
// the record holds more parts than /D181 allows or the copy failed (both
// logged). False when no part was left for it; *Added tells whether it was
// added.
bool AddMsgCopyPart(mapi::IMessage* Message, mdat* Record, const char* WorkDir, bool* Added);
