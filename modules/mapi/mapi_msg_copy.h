// Messages and .msg compound files: the "Outlook Message.msg" copy of an item
// read, embedded messages kept as files, a .msg file's message imported, and
// the /D54 copies of written messages.
#pragma once

#include "mapi/mapi.h"
#include "module.h"

#include <string>

// Saves Message into a new .msg file at Path (replacing one there). The
// record's recipient count chooses the file version under /ODF. False, with
// a warning logged, when the file was not made whole.
bool SaveMsgFile(mapi::IMessage* Message, const char* Path, const mdat* Record);

// Adds a file part "Outlook Message.msg" holding the message's copy, unless
// the record holds more parts than /D181 allows or the copy failed (both
// logged). False when no part was left for it; *Added tells whether it was
// added.
bool AddMsgCopyPart(mapi::IMessage* Message, mdat* Record, const char* WorkDir, bool* Added);

// Copies the message of the .msg file at Path into Message (unsaved). false
// when the file is not a .msg file; Message is then unchanged.
bool CopyMsgFileInto(const std::string& Path, mapi::IMessage* Message);

// Saves a copy of the written message of Record as a .msg file in the /D54
// directory, under the cleaned Name (or "message") that no other file bears.
// false (logged) when it cannot.
bool SaveMsgCopy(mapi::IMessage* Message, const std::string& Name, const mdat* Record);
