// Messages and .msg files: a .msg file's message copied into a new message,
// and /D54 copies of written messages.
#pragma once

#include "mapi/mapi.h"

#include <string>

// Copies the message of the .msg file at Path into Message (unsaved). false
// when the file is not a .msg file; Message is then unchanged.
bool CopyMsgFileInto(const std::string& Path, mapi::IMessage* Message);

// Saves a copy of a written message as a .msg file in the /D54 directory,
// under the cleaned Name (or "message") that no other file bears. false
// (logged) when it cannot.
bool SaveMsgCopy(mapi::IMessage* Message, const std::string& Name);
