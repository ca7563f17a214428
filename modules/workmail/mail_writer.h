// The mail path of WriteMsg: each message rendered as MIME and added,
// base64-encoded, to a bundle of /D251 messages sent with one CreateItem.
// A message that waits in the bundle is answered WRITE_TAKEN; when the
// bundle is sent, velcore learns which of them the server holds.
#pragma once

#include "mdat.h"

#include <string>

// WRITE_OK (the server holds it), WRITE_TAKEN (it waits in the bundle) or
// WRITE_ITEM_FAILED. ItemKey (empty for none) is kept with the message.
int WriteMailMessage(mdat* Record, const std::string& WorkDir, const std::string& ItemKey);

// Chooses the message class for the folder InitWrite opened: messages
// written into the notes folder (/CAN, "Notes" by default; the name as
// given, case counting) are sticky notes.
void ChooseMailClass(const std::string& FolderName);

// Sends what the bundle holds. CLOSE_FAILED when a message of it was lost.
int FlushMailBundle();

// Forgets the bundle of an earlier session without sending it.
void DropMailBundle();
